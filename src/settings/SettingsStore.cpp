/*
 * Each read or write sets up a fresh cRegistry for one value under HKEY_LOCAL_MACHINE, so no state
 * carries over from one setting to the next. The two conversions turn what a read gives into a
 * number or text without touching the store.
 */
#include "settings/SettingsStore.h"

#include "settings/cRegistry.h"

namespace kestrine {

namespace {

QString SettingsKeyPath(const QString& appKey, const QString& section)
{
    return QStringLiteral("Software\\") + appKey + QStringLiteral("\\") + section;
}

} // namespace

RegValue ReadSetting(const QString& appKey, const QString& section, const QString& valueName,
                     const RegValue& defaultValue)
{
    cRegistry registry;
    registry.setClassKey(HKEY_LOCAL_MACHINE);
    registry.setSectionKey(SettingsKeyPath(appKey, section));
    registry.setValueKey(valueName);
    // Value() hands this back when the query fails. It converts by the type found in the store, so
    // the REG_SZ set below does not steer a read.
    registry.setDefault(defaultValue);
    registry.setValueType(REG_SZ);
    return registry.Value();
}

void WriteSetting(const QString& appKey, const QString& section, const QString& valueName, const RegValue& value)
{
    cRegistry registry;
    registry.setClassKey(HKEY_LOCAL_MACHINE);
    registry.setSectionKey(SettingsKeyPath(appKey, section));
    registry.setValueKey(valueName);
    registry.setValueType(REG_SZ);
    registry.setValue(value);
}

float SettingToSingle(const RegValue& value, float fallback)
{
    struct Visitor {
        float fallback;
        float operator()(std::monostate) const { return fallback; }
        float operator()(qint16 v) const { return v; }
        float operator()(qint32 v) const { return static_cast<float>(v); }
        float operator()(float v) const { return v; }
        float operator()(const QString& v) const
        {
            float parsed = 0;
            // Numbers stored by WriteSetting come back as text and take this path; parsed counts
            // only when the parse succeeds.
            return ParseLocaleSingle(v, parsed) ? parsed : fallback;
        }
        float operator()(const QByteArray&) const { return fallback; }
    };
    return std::visit(Visitor{fallback}, value);
}

QString SettingToText(const RegValue& value) { return RegValueToText(value); }

} // namespace kestrine
