#pragma once

#include <QString>

namespace kestrine {

// The window's view of the settings store: section "Settings" of the program's key.
// Write errors of the store (AppError) pass through unchanged.
QString ReadTextSetting(const QString& name, const QString& defaultValue);
// A stored value that is not a number gives the default.
float ReadNumberSetting(const QString& name, float defaultValue);
void WriteTextSetting(const QString& name, const QString& value);
void WriteNumberSetting(const QString& name, float value);

// Where the store lives, for messages that name it.
QString SettingsStoreName();

} // namespace kestrine
