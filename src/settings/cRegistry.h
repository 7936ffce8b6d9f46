#pragma once

#include "settings/RegValue.h"
#include "settings/RegistryTypes.h"

#include <QString>
#include <QStringList>

namespace kestrine {

// General-purpose access to the registry (kept in RegistryStore). Fill in the properties
// (root key, key path, value name, value type and, for reads, a default), then read or
// assign Value, or call one of the key and value operations. No store handle is held
// between calls, so instances never interfere with each other.
//
// Errors are kestrine::AppError; the source is the executable's name without extension
// followed by ".cRegistry".
class cRegistry {
public:
    cRegistry() = default;

    // True when the key SectionKey below ClassKey exists. Never raises.
    bool KeyExists() const;
    // Creates the key and every missing key above it. Raises 26001 on failure.
    bool CreateKey();
    // Deletes the key; refused while it has subkeys. Raises 26001 on failure.
    bool DeleteKey();
    // Deletes the value ValueKey. Raises 26001 on failure.
    bool DeleteValue();

    // Reads the value by its stored type; absent or unreadable gives Default, and a
    // successful read sets ValueType to the stored type.
    RegValue Value();
    // Writes by ValueType (text types, REG_BINARY, REG_DWORD, REG_DWORD_BIG_ENDIAN).
    // Raises 26001 when the key cannot be created, -2147194455 when the write fails.
    void setValue(const RegValue& vValue);

    // Names of the values of the key (sKeyNames[0] is the first). Always true.
    bool EnumerateValues(QStringList& sKeyNames, qint32& iKeyCount);
    // Names of the subkeys of the key (sSect[0] is the first). True, or raises
    // -2147194454 when the enumeration breaks down.
    bool EnumerateSections(QStringList& sSect, qint32& iSectCount);

    // Registers a file type with its shell verbs, both under HKEY_CLASSES_ROOT and under
    // HKEY_LOCAL_MACHINE "SOFTWARE\Classes". Stops at the first failing write.
    void CreateEXEAssociation(const QString& sExePath, const QString& sClassName,
                              const QString& sClassDescription, const QString& sAssociation,
                              const QString& sOpenMenuText, bool bSupportPrint,
                              const QString& sPrintMenuText, bool bSupportNew,
                              const QString& sNewMenuText, bool bSupportInstall,
                              const QString& sInstallMenuText, qint32 lDefaultIconIndex);
    // Adds verbs to a file type registered before: vItems holds triples of verb name,
    // menu text and command. Raises -2147194452 for a bad list, -2147194451 when the
    // class key does not exist under the current ClassKey.
    void CreateAdditionalEXEAssociations(const QString& sClassName, const QStringList& vItems);

    quint32 ValueType() const { return valueType_; }
    void setValueType(quint32 eValueType) { valueType_ = eValueType; }
    quint32 ClassKey() const { return classKey_; }
    void setClassKey(quint32 eKey) { classKey_ = eKey; }
    const QString& SectionKey() const { return sectionKey_; }
    void setSectionKey(const QString& sSectionKey) { sectionKey_ = sSectionKey; }
    const QString& ValueKey() const { return valueKey_; }
    void setValueKey(const QString& sValueKey) { valueKey_ = sValueKey; }
    const RegValue& Default() const { return default_; }
    void setDefault(const RegValue& vDefault) { default_ = vDefault; }

    // "<executable name without extension>.cRegistry".
    static QString ErrorSource();

private:
    void WriteClassValue(const QString& text);
    static quint32 SwapEndian(quint32 value);
    static QString ExpandEnvStr(const QString& text);

    QString setValueDescription(const QString& valueText) const;

    quint32 classKey_ = 0;
    QString sectionKey_;
    QString valueKey_;
    quint32 valueType_ = 0;
    RegValue default_;
};

} // namespace kestrine
