/*
 * Stands between the window and the settings store, with one flag, g_canBeSaved, deciding whether
 * the store is used at all. CheckSettingsStoreAtStart sets the flag and words the message for the
 * user; the read and write functions then obey it. The flag starts as true, so the check has to
 * run before the first read or write, or these would go to a store nobody has looked at.
 */
#include "app/SettingsAccess.h"

#include "platform/core/AppError.h"
#include "settings/RegistryStore.h"
#include "settings/SettingNames.h"
#include "settings/SettingsStore.h"
#include "settings/StoreStartCheck.h"

#include <QDir>

namespace kestrine {

namespace {

// Long enough for a neighbour's write, short enough that the window still opens at once.
constexpr int kStartWaitMs = 1500;
constexpr qint32 kStoreNotSaved = 26001;

bool g_canBeSaved = true;

// Throwing, rather than dropping the value quietly, lets the caller know that the setting was not
// kept. Each write function calls this before it reaches the store.
void RefuseWhenNotSaved()
{
    if (!g_canBeSaved) {
        throw AppError(kStoreNotSaved, QStringLiteral("kestrine.settings"),
                       QStringLiteral("settings cannot be saved in this session, as the message at start said; "
                                      "start Kestrine again once the store is free"));
    }
}

} // namespace

QString ReadTextSetting(const QString& name, const QString& defaultValue)
{
    // Returns before the store is touched, so a locked or unreadable store plays no further part
    // in the session.
    if (!g_canBeSaved)
        return defaultValue;
    return SettingToText(ReadSetting(kSettingsAppKey, kSettingsSection, name, RegValue(defaultValue)));
}

float ReadNumberSetting(const QString& name, float defaultValue)
{
    if (!g_canBeSaved)
        return defaultValue;
    // The default goes in twice: to ReadSetting along with the name, and to SettingToSingle for a
    // stored value that is not a number.
    return SettingToSingle(ReadSetting(kSettingsAppKey, kSettingsSection, name, RegValue(defaultValue)),
                           defaultValue);
}

void WriteTextSetting(const QString& name, const QString& value)
{
    RefuseWhenNotSaved();
    WriteSetting(kSettingsAppKey, kSettingsSection, name, RegValue(value));
}

void WriteNumberSetting(const QString& name, float value)
{
    RefuseWhenNotSaved();
    WriteSetting(kSettingsAppKey, kSettingsSection, name, RegValue(value));
}

QString SettingsStoreName()
{
    return RegistryStore::DefaultFilePath();
}

QString CheckSettingsStoreAtStart()
{
    const QString store = SettingsStoreName();
    // May take up to about kStartWaitMs when another program holds the store, so the caller can be
    // kept waiting that long.
    const StoreCondition found = CheckStoreAtStart(store, kStartWaitMs);
    // Set before the switch, so that the flag is in place for each state, whichever message is
    // returned.
    g_canBeSaved = found.canBeSaved();
    const QString shown = QDir::toNativeSeparators(store);
    switch (found.state) {
    case StoreCondition::State::Ready:
        return {};
    case StoreCondition::State::SetAside:
        // The strings go into one arg() call, which fills the places in a single pass; a "%2"
        // inside a path is then left as it is.
        return QStringLiteral("The settings store %1 could not be read (%2). It was set aside as %3 and kept there. "
                              "Kestrine now uses the default settings and stores yours anew when you press Save "
                              "Changes or close the window.")
            .arg(shown, found.reason, QDir::toNativeSeparators(found.setAsidePath));
    case StoreCondition::State::Held:
        // The seconds are worked out from the constant, 1500 giving "1.5", so the text follows
        // when the wait is changed.
        return QStringLiteral("The settings store %1 is locked by another program (%2), which did not let it go "
                              "within %3 seconds. Kestrine starts with the default settings, and settings cannot be "
                              "saved in this session. Close the other program, then start Kestrine again to use and "
                              "keep your settings.")
            .arg(shown, found.reason, QString::number(kStartWaitMs / 1000.0));
    case StoreCondition::State::Unusable:
        return QStringLiteral("The settings store %1 could not be read (%2). Kestrine starts with the default "
                              "settings, and settings cannot be saved in this session. Move the file away, then "
                              "start Kestrine again.")
            .arg(shown, found.reason);
    }
    // Reached only by a state outside the cases above, which then gives no message, though the
    // flag has been set.
    return {};
}

bool SettingsCanBeSaved()
{
    return g_canBeSaved;
}

} // namespace kestrine
