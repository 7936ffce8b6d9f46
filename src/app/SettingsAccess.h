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

// Looks at the store once, before the load sequence reads it (a damaged store is set
// aside, a locked one waited for a moment). Gives what the user must be told, or
// nothing. While the store cannot be saved in this session, reads give their defaults
// and writes throw AppError without touching it.
QString CheckSettingsStoreAtStart();
bool SettingsCanBeSaved();

} // namespace kestrine
