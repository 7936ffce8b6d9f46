/*
 * Reads, changes and lists registry keys and values at the place named by classKey_, sectionKey_
 * and valueKey_, using a short-lived RegistryStore for the work. These fields persist between
 * calls, and so does valueType_, which Value() overwrites and setValue() obeys. A failed read
 * gives the default or an empty list, while a change that the store refuses raises AppError. The
 * association methods build class keys and send each text through WriteClassValue, which calls
 * setValue() once for each of two hives; they leave the fields changed.
 */
#include "settings/cRegistry.h"

#include "platform/core/AppError.h"
#include "platform/core/TrimSpaces.h"
#include "settings/RegistryStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>

namespace kestrine {

namespace {

// Raised when a key cannot be created or deleted or a value cannot be deleted. setValue() raises
// it too when the key cannot be made, but kErrSetValueFailed when the write itself fails.
constexpr qint32 kErrRegistry = 26001;
constexpr qint32 kErrSetValueFailed = -2147194455;   // 800469A9
constexpr qint32 kErrEnumerateFailed = -2147194454;  // 800469AA
constexpr qint32 kErrBadAssociationList = -2147194452; // 800469AC
constexpr qint32 kErrClassNotDefined = -2147194451;  // 800469AD

QString Hive(quint32 classKey) { return QString::number(HiveAsSigned(classKey)); }

// REG_EXPAND_SZ when another "%" stands two or more positions after the first one:
// "%PATH%/bin" expands, "50%" and "%%" do not.
quint32 TextTypeFor(const QString& text)
{
    // In "%A%" the first sign is at 0 and the search from 2 finds the second, so the text expands.
    // In "%%" the search from 2 starts past the second sign and finds nothing.
    const qsizetype first = text.indexOf(QLatin1Char('%'));
    if (first < 0)
        return REG_SZ;
    return text.indexOf(QLatin1Char('%'), first + 2) >= 0 ? REG_EXPAND_SZ : REG_SZ;
}

// Stored text is the data less its terminating NUL; a value another program left with no
// bytes at all reads as the empty text.
QString TextFromData(const QByteArray& data)
{
    if (data.isEmpty())
        return QString(QLatin1String(""));
    // The last byte is dropped without a look at it, so the data must end in a terminator, as
    // setValue() writes it: "ab" is stored as three bytes and read back as two.
    return QString::fromLocal8Bit(data.left(data.size() - 1));
}

quint32 DwordFromData(const QByteArray& data)
{
    // Data shorter than four bytes is filled up with zeros and longer data is cut. On a
    // little-endian machine the bytes 01 02 give 0x0201, which is 513.
    unsigned char bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, data.constData(), std::min<qsizetype>(data.size(), 4));
    quint32 value = 0;
    std::memcpy(&value, bytes, 4); // machine byte order
    return value;
}

} // namespace

QString cRegistry::ErrorSource()
{
    // applicationFilePath() needs an application object; before one exists, the link to the
    // running program gives the path instead. A program file "tool.bin" gives "tool.cRegistry".
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe).completeBaseName() + QStringLiteral(".cRegistry");
}

QString cRegistry::setValueDescription(const QString& valueText) const
{
    return QStringLiteral("Failed to set registry value Key: '") + Hive(classKey_) + QStringLiteral("',Section: '")
        + sectionKey_ + QStringLiteral("',Key: '") + valueKey_ + QStringLiteral("' to value: '") + valueText
        + QStringLiteral("'");
}

bool cRegistry::KeyExists() const
{
    RegistryStore store;
    // Any status but success counts as absent, so a store that cannot be read gives false as well.
    return store.OpenKey(classKey_, sectionKey_, RegistryStore::Access::Query) == ERROR_SUCCESS;
}

bool cRegistry::CreateKey()
{
    RegistryStore store;
    if (store.CreateKey(classKey_, sectionKey_) != ERROR_SUCCESS)
        throw AppError(kErrRegistry, ErrorSource(), QStringLiteral("Failed to create registry Key: '") + sectionKey_);
    return true;
}

bool cRegistry::DeleteKey()
{
    RegistryStore store;
    if (store.DeleteKey(classKey_, sectionKey_) != ERROR_SUCCESS) {
        throw AppError(kErrRegistry, ErrorSource(),
                       QStringLiteral("Failed to delete registry Key: '") + Hive(classKey_)
                           + QStringLiteral("',Section: '") + sectionKey_);
    }
    return true;
}

bool cRegistry::DeleteValue()
{
    RegistryStore store;
    // Opening for write first lets a missing key or a store that takes no changes be told apart
    // from a missing value, which fails in the next step with its own text.
    if (store.OpenKey(classKey_, sectionKey_, RegistryStore::Access::Write) != ERROR_SUCCESS) {
        throw AppError(kErrRegistry, ErrorSource(),
                       QStringLiteral("Failed to open key '") + Hive(classKey_) + QStringLiteral("',Section: '")
                           + sectionKey_ + QStringLiteral("' for delete access"));
    }
    if (store.DeleteValue(classKey_, sectionKey_, valueKey_) != ERROR_SUCCESS) {
        // The closing text says why, in the store's words.
        throw AppError(kErrRegistry, ErrorSource(),
                       QStringLiteral("Failed to delete registry Key: '") + Hive(classKey_)
                           + QStringLiteral("',Section: '") + sectionKey_ + QStringLiteral("',Key: '") + valueKey_
                           + QStringLiteral(", ") + store.lastErrorText());
    }
    return true;
}

RegValue cRegistry::Value()
{
    RegistryStore store;
    quint32 storedType = 0;
    QByteArray data;
    // Every failure ends here, not just an absent value, and valueType_ then keeps what it held
    // before.
    if (store.QueryValue(classKey_, sectionKey_, valueKey_, storedType, data) != ERROR_SUCCESS)
        return default_;
    // A later setValue() on this object writes by this type unless setValueType() is called in
    // between. After reading a REG_MULTI_SZ value, for instance, setValue() fails, because it has
    // no case for that type.
    valueType_ = storedType;
    switch (storedType) {
    case REG_SZ:
    case REG_MULTI_SZ:
        return TextFromData(data);
    case REG_EXPAND_SZ:
        return ExpandEnvStr(TextFromData(data));
    case REG_DWORD:
        return static_cast<qint32>(DwordFromData(data));
    case REG_DWORD_BIG_ENDIAN:
        // The four bytes were read in machine order, so they are turned round: on a little-endian
        // machine 00 00 00 01 is read as 0x01000000 and becomes 1.
        return static_cast<qint32>(SwapEndian(DwordFromData(data)));
    default:
        return data;
    }
}

void cRegistry::setValue(const RegValue& vValue)
{
    // Formed up front because it serves both the error texts and the choice between REG_SZ and
    // REG_EXPAND_SZ.
    const QString valueText = RegValueToText(vValue);
    RegistryStore store;
    // The store sets values in existing keys only, so the key path is made first. It stays even
    // when the value is then refused or skipped.
    if (store.CreateKey(classKey_, sectionKey_) != ERROR_SUCCESS)
        throw AppError(kErrRegistry, ErrorSource(), setValueDescription(valueText));

    qint32 status = ERROR_SUCCESS;
    switch (valueType_) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        // A byte array goes in as its own bytes; everything else as locale 8-bit text.
        const auto* bytes = std::get_if<QByteArray>(&vValue);
        QByteArray data = bytes ? *bytes : valueText.toLocal8Bit();
        data.append('\0');
        // The type follows from the text, not from valueType_: asking for REG_EXPAND_SZ with "50%"
        // stores REG_SZ.
        status = store.SetValue(classKey_, sectionKey_, valueKey_, TextTypeFor(valueText), data);
        break;
    }
    case REG_BINARY: {
        const auto* bytes = std::get_if<QByteArray>(&vValue);
        if (!bytes)
            throw AppError(kErrRegistry, QString(), QString());
        status = store.SetValue(classKey_, sectionKey_, valueKey_, REG_BINARY, *bytes);
        break;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
        qint32 number = 0;
        if (const auto* small = std::get_if<qint16>(&vValue))
            number = *small;
        else if (const auto* large = std::get_if<qint32>(&vValue))
            number = *large;
        else
            break; // other kinds are silently not written
        QByteArray data(4, '\0');
        std::memcpy(data.data(), &number, 4); // machine byte order, whatever was asked
        // The type code matches the byte order actually written. A number asked for as
        // REG_DWORD_BIG_ENDIAN is therefore read back by Value() without a swap and comes out the
        // same.
        status = store.SetValue(classKey_, sectionKey_, valueKey_, REG_DWORD, data);
        break;
    }
    default:
        status = ERROR_INVALID_DATA;
        break;
    }
    if (status != ERROR_SUCCESS)
        throw AppError(kErrSetValueFailed, ErrorSource(), setValueDescription(valueText));
}

bool cRegistry::EnumerateValues(QStringList& sKeyNames, qint32& iKeyCount)
{
    sKeyNames.clear();
    iKeyCount = 0;
    RegistryStore store;
    QStringList names;
    // A failure is not reported: the caller gets true with an empty list and a count of 0, just as
    // for a key without values.
    if (store.EnumValueNames(classKey_, sectionKey_, names) == ERROR_SUCCESS) {
        sKeyNames = names;
        iKeyCount = static_cast<qint32>(names.size());
    }
    return true;
}

bool cRegistry::EnumerateSections(QStringList& sSect, qint32& iSectCount)
{
    sSect.clear();
    iSectCount = 0;
    try {
        RegistryStore store;
        QStringList names;
        if (store.EnumSubkeyNames(classKey_, sectionKey_, names) != ERROR_SUCCESS)
            return true; // a key that cannot be opened has no names
        for (const QString& name : names) {
            // A name is cut at its first NUL character; the count still goes up by one for it, so
            // it matches the list.
            const qsizetype nul = name.indexOf(QChar(0));
            sSect.append(nul < 0 ? name : name.left(nul));
            ++iSectCount;
        }
    } catch (const std::exception& failure) {
        throw AppError(kErrEnumerateFailed, ErrorSource(), QString::fromLocal8Bit(failure.what()));
    }
    return true;
}

void cRegistry::WriteClassValue(const QString& text)
{
    // The text goes to HKEY_CLASSES_ROOT first and then to the same path below SOFTWARE\Classes in
    // HKEY_LOCAL_MACHINE. sectionKey_ is put back at the end, but classKey_ stays at
    // HKEY_LOCAL_MACHINE.
    classKey_ = HKEY_CLASSES_ROOT;
    setValue(text);
    const QString remembered = sectionKey_;
    classKey_ = HKEY_LOCAL_MACHINE;
    sectionKey_ = QStringLiteral("SOFTWARE\\Classes\\") + remembered;
    setValue(text);
    sectionKey_ = remembered;
}

void cRegistry::CreateEXEAssociation(const QString& sExePath, const QString& sClassName,
                                     const QString& sClassDescription, const QString& sAssociation,
                                     const QString& sOpenMenuText, bool bSupportPrint,
                                     const QString& sPrintMenuText, bool bSupportNew,
                                     const QString& sNewMenuText, bool bSupportInstall,
                                     const QString& sInstallMenuText, qint32 lDefaultIconIndex)
{
    // A quote is added only at an end that lacks one, so a quoted path is not quoted twice. The
    // quotes keep a path with spaces together as one word of the command line.
    QString command = TrimSpaces(sExePath);
    if (!command.startsWith(QLatin1Char('"')))
        command.prepend(QLatin1Char('"'));
    if (!command.endsWith(QLatin1Char('"')))
        command.append(QLatin1Char('"'));
    const QString quotedArgument = QStringLiteral("\"%1\"");
    const QString shell = sClassName + QStringLiteral("\\shell\\");

    // The empty value name addresses the default value of a key, where the class name, menu texts
    // and commands belong. An AppError from one write ends the whole association, and the keys
    // written before it remain.
    auto write = [this](const QString& key, const QString& text) {
        sectionKey_ = key;
        valueKey_.clear();
        WriteClassValue(text);
    };
    auto orDefault = [](const QString& text, const QString& fallback) { return text.isEmpty() ? fallback : text; };

    valueType_ = REG_SZ;
    write(QStringLiteral(".") + sAssociation, sClassName);
    write(sClassName, sClassDescription);
    write(shell + QStringLiteral("open"), orDefault(sOpenMenuText, QStringLiteral("&Open")));
    // For /opt/x this gives "/opt/x" "%1". Its single "%" leaves the text as REG_SZ, so reading it
    // back does not try to expand it.
    write(shell + QStringLiteral("open\\command"), command + QStringLiteral(" ") + quotedArgument);
    if (bSupportPrint) {
        write(shell + QStringLiteral("print"), orDefault(sPrintMenuText, QStringLiteral("&Print")));
        write(shell + QStringLiteral("print\\command"), command + QStringLiteral(" /p ") + quotedArgument);
    }
    if (bSupportInstall) {
        write(shell + QStringLiteral("add"), orDefault(sInstallMenuText, QStringLiteral("&Install ") + sAssociation));
        write(shell + QStringLiteral("add\\command"), command + QStringLiteral(" /a ") + quotedArgument);
    }
    if (bSupportNew) {
        write(shell + QStringLiteral("new"), orDefault(sNewMenuText, QStringLiteral("&New")));
        write(shell + QStringLiteral("new\\command"), command + QStringLiteral(" /n ") + quotedArgument);
    }
    // A negative index means no icon entry; index 0 is valid and gives the quoted path followed by
    // ",0".
    if (lDefaultIconIndex >= 0)
        write(sClassName + QStringLiteral("\\DefaultIcon"), command + QStringLiteral(",") + QString::number(lDefaultIconIndex));
}

void cRegistry::CreateAdditionalEXEAssociations(const QString& sClassName, const QStringList& vItems)
{
    // The items come in threes, so a list of four is rejected before anything is written (4 % 3 is
    // 1).
    if (vItems.isEmpty() || vItems.size() % 3 != 0) {
        throw AppError(kErrBadAssociationList, ErrorSource(),
                       QStringLiteral("Invalid parameter list passed to CreateAdditionalEXEAssociations - "
                                      "expected Name/Text/Command"));
    }
    sectionKey_ = sClassName;
    // The look-up uses classKey_ as it stands, so the caller must have set the hive in which the
    // class key is to be found.
    if (!KeyExists()) {
        throw AppError(kErrClassNotDefined, ErrorSource(),
                       QStringLiteral("Error - attempt to create additional associations before class defined."));
    }
    // For the items "edit", "&Edit" and a command, the text goes to the key shell\edit below the
    // class and the command to shell\edit\command. Only AppError is swallowed; other exceptions
    // end the loop.
    for (qsizetype i = 0; i < vItems.size(); i += 3) {
        const QString verbKey = sClassName + QStringLiteral("\\shell\\") + vItems[i];
        // One failing write does not stop the others.
        valueType_ = REG_SZ;
        sectionKey_ = verbKey;
        valueKey_.clear();
        try {
            WriteClassValue(vItems[i + 1]);
        } catch (const AppError&) {
        }
        sectionKey_ = verbKey + QStringLiteral("\\command");
        valueKey_.clear();
        try {
            WriteClassValue(vItems[i + 2]);
        } catch (const AppError&) {
        }
    }
}

quint32 cRegistry::SwapEndian(quint32 value) { return qbswap(value); }

QString cRegistry::ExpandEnvStr(const QString& text)
{
    // %NAME% becomes the variable's value; a name that is not set stays as written and its
    // closing "%" may open the next reference.
    QString result;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), pos);
        if (open < 0) {
            result += text.mid(pos);
            break;
        }
        result += text.mid(pos, open - pos);
        const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            result += text.mid(open);
            break;
        }
        const QString name = text.mid(open + 1, close - open - 1);
        const QByteArray key = name.toLocal8Bit();
        // A variable that is set but empty still counts as set, so its reference vanishes from the
        // result. The inserted value is not searched for further references.
        if (!name.isEmpty() && !key.contains('=') && qEnvironmentVariableIsSet(key.constData())) {
            result += qEnvironmentVariable(key.constData());
            pos = close + 1;
        } else {
            result += text.mid(open, close - open);
            // Going on from the closing "%" lets it open the next reference: with X unset and HOME
            // as /h, "%X%HOME%" becomes "%X/h".
            pos = close;
        }
    }
    return result;
}

} // namespace kestrine
