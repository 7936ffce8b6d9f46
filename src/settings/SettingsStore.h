#pragma once

#include "settings/RegValue.h"

#include <QString>

namespace kestrine {

// Reads the value valueName under HKEY_LOCAL_MACHINE "Software\<appKey>\<section>".
// Absent key or value (or a store that cannot be read) gives defaultValue unchanged;
// nothing is created or written.
RegValue ReadSetting(const QString& appKey, const QString& section, const QString& valueName,
                     const RegValue& defaultValue);

// Stores value as text (REG_SZ, or REG_EXPAND_SZ when it holds a "%" pair), creating the key
// path when missing. Raises the cRegistry errors (AppError 26001 when the store cannot be
// written) to the caller.
void WriteSetting(const QString& appKey, const QString& section, const QString& valueName,
                  const RegValue& value);

// Conversions the load sequence applies to what ReadSetting gives.
// A number as single precision; text by the user's locale rules; anything that is not a
// number (other text, a byte array, empty) gives fallback.
float SettingToSingle(const RegValue& value, float fallback);
// The text form of any value (see RegValueToText).
QString SettingToText(const RegValue& value);

} // namespace kestrine
