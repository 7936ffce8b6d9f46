#include "app/SettingsAccess.h"

#include "settings/RegistryStore.h"
#include "settings/SettingNames.h"
#include "settings/SettingsStore.h"

namespace kestrine {

QString ReadTextSetting(const QString& name, const QString& defaultValue)
{
    return SettingToText(ReadSetting(kSettingsAppKey, kSettingsSection, name, RegValue(defaultValue)));
}

float ReadNumberSetting(const QString& name, float defaultValue)
{
    return SettingToSingle(ReadSetting(kSettingsAppKey, kSettingsSection, name, RegValue(defaultValue)),
                           defaultValue);
}

void WriteTextSetting(const QString& name, const QString& value)
{
    WriteSetting(kSettingsAppKey, kSettingsSection, name, RegValue(value));
}

void WriteNumberSetting(const QString& name, float value)
{
    WriteSetting(kSettingsAppKey, kSettingsSection, name, RegValue(value));
}

QString SettingsStoreName()
{
    return RegistryStore::DefaultFilePath();
}

} // namespace kestrine
