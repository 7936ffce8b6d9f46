// Value read and write by type: what the store ends up holding and what comes back.
#include "StoreFixture.h"

#include "settings/cRegistry.h"

#include <QFileInfo>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Writes values through cRegistry, compares the raw type and bytes the store ends up with, and
// reads them back; other tests plant raw values and check how they read. RoundTrips supplies the
// table for the first test, and registryFor builds the accessors, while stored and storeRaw are
// used to look at or fill the store separately. The value type works in both directions: it steers
// a write, and a successful read replaces it with the type found. SetUp has to arrange the
// environment before the table is used, since some rows expand variables.
const QString kSection = QStringLiteral("Software\\Orvalis\\Kestrine\\Tests");

// One row of the table. storedType can differ from writeType because a write also looks at the
// content, and readBack can differ from written: the integer -258 written as text comes back as
// the text "-258". The label doubles as the value name.
struct RoundTrip {
    const char* label;
    quint32 writeType;
    RegValue written;
    quint32 storedType;
    QByteArray storedData;
    RegValue readBack;
};

// Text as the store holds it, with its ending NUL. The argument is a C string and stops at its
// first NUL, so data with NULs inside must be built with an explicit length instead.
QByteArray Sz(const char* text) { return QByteArray(text) + '\0'; }

std::vector<RoundTrip> RoundTrips()
{
    // Taken from this process at the time of the call, so that the expected text matches the
    // expansion made when the value is read in the same process.
    const QString path = qEnvironmentVariable("PATH");
    // Text turns into REG_EXPAND_SZ when at least one character stands between two percent signs:
    // %a% does, while %% and 50% stay REG_SZ. Unset variables are left as written on reading. In
    // the dword rows 258 is 0x102, stored low byte first as 02 01 00 00, and the 16-bit -2 is
    // sign-extended to FE FF FF FF.
    return {
        {"text", REG_SZ, QStringLiteral("hello"), REG_SZ, Sz("hello"), QStringLiteral("hello")},
        {"empty text", REG_SZ, QString(), REG_SZ, Sz(""), QString()},
        {"empty value", REG_SZ, RegValue{}, REG_SZ, Sz(""), QString()},
        {"non-ASCII text", REG_SZ, QStringLiteral("Zürich\tÅ"), REG_SZ, Sz("Z\xC3\xBCrich\t\xC3\x85"),
         QStringLiteral("Zürich\tÅ")},
        {"percent pair expands", REG_SZ, QStringLiteral("%PATH%/bin"), REG_EXPAND_SZ, Sz("%PATH%/bin"),
         path + QStringLiteral("/bin")},
        {"trailing percent", REG_SZ, QStringLiteral("50%"), REG_SZ, Sz("50%"), QStringLiteral("50%")},
        {"adjacent percents", REG_SZ, QStringLiteral("%%"), REG_SZ, Sz("%%"), QStringLiteral("%%")},
        {"percent pair one apart", REG_SZ, QStringLiteral("%a%"), REG_EXPAND_SZ, Sz("%a%"), QStringLiteral("%a%")},
        {"set variable", REG_SZ, QStringLiteral("%KESTRINE_TEST_HOME%\\x"), REG_EXPAND_SZ,
         Sz("%KESTRINE_TEST_HOME%\\x"), QStringLiteral("/home/tester\\x")},
        {"unset variable stays", REG_SZ, QStringLiteral("a%KESTRINE_NOT_SET%b%KESTRINE_TEST_HOME%"), REG_EXPAND_SZ,
         Sz("a%KESTRINE_NOT_SET%b%KESTRINE_TEST_HOME%"), QStringLiteral("a%KESTRINE_NOT_SET%b/home/tester")},
        {"expand type with plain text", REG_EXPAND_SZ, QStringLiteral("plain"), REG_SZ, Sz("plain"),
         QStringLiteral("plain")},
        {"int32 as text", REG_SZ, qint32(-258), REG_SZ, Sz("-258"), QStringLiteral("-258")},
        {"int16 as text", REG_SZ, qint16(1000), REG_SZ, Sz("1000"), QStringLiteral("1000")},
        {"single as text", REG_SZ, -250.5f, REG_SZ, Sz("-250.5"), QStringLiteral("-250.5")},
        {"whole single as text", REG_SZ, 1000.0f, REG_SZ, Sz("1000"), QStringLiteral("1000")},
        {"byte array as text", REG_SZ, QByteArray("abc"), REG_SZ, Sz("abc"), QStringLiteral("abc")},
        {"binary", REG_BINARY, Bytes({0x01, 0x00, 0xFF}), REG_BINARY, Bytes({0x01, 0x00, 0xFF}),
         Bytes({0x01, 0x00, 0xFF})},
        {"empty binary", REG_BINARY, QByteArray(), REG_BINARY, QByteArray(), QByteArray()},
        // Machine byte order (this platform is little-endian).
        {"dword", REG_DWORD, qint32(258), REG_DWORD, Bytes({0x02, 0x01, 0x00, 0x00}), qint32(258)},
        {"dword from int16", REG_DWORD, qint16(-2), REG_DWORD, Bytes({0xFE, 0xFF, 0xFF, 0xFF}), qint32(-2)},
        {"big-endian asked, dword stored", REG_DWORD_BIG_ENDIAN, qint32(258), REG_DWORD,
         Bytes({0x02, 0x01, 0x00, 0x00}), qint32(258)},
    };
}

class RegistryValueTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        qputenv("KESTRINE_TEST_HOME", "/home/tester");
        // Removed explicitly, in case the surrounding environment happens to define it; the row
        // with the unset variable depends on its absence.
        qunsetenv("KESTRINE_NOT_SET");
    }
    void TearDown() override
    {
        // The variable is process-wide and would otherwise still be set for later tests.
        qunsetenv("KESTRINE_TEST_HOME");
        StoreFixture::TearDown();
    }

    // For a write the type asks for a storage form. For a read it is just a starting value, which
    // stays if nothing is found and is otherwise replaced.
    cRegistry registryFor(const QString& name, quint32 type) const
    {
        cRegistry reg;
        reg.setClassKey(HKEY_LOCAL_MACHINE);
        reg.setSectionKey(kSection);
        reg.setValueKey(name);
        reg.setValueType(type);
        return reg;
    }
};

TEST_F(RegistryValueTest, WritesStoreByTypeAndReadBack)
{
    for (const RoundTrip& c : RoundTrips()) {
        SCOPED_TRACE(c.label);
        const QString name = QString::fromLatin1(c.label);
        cRegistry writer = registryFor(name, c.writeType);
        ASSERT_NO_THROW(writer.setValue(c.written));

        // Looks at the raw form before the read, so a mistake in writing cannot be hidden by a
        // matching mistake in reading.
        const Stored s = stored(HKEY_LOCAL_MACHINE, kSection, name);
        ASSERT_EQ(s.status, ERROR_SUCCESS);
        EXPECT_EQ(s.type, c.storedType);
        EXPECT_EQ(s.data.toHex(' '), c.storedData.toHex(' '));

        // No row expects type 0, so the ValueType check can only pass if Value has set it. A new
        // object also ensures that nothing remembered by the writer helps the read.
        cRegistry reader = registryFor(name, 0);
        reader.setDefault(QStringLiteral("default"));
        EXPECT_EQ(reader.Value(), c.readBack);
        EXPECT_EQ(reader.ValueType(), c.storedType);
    }
}

TEST_F(RegistryValueTest, ReadsValuesOtherProgramsStored)
{
    struct Raw {
        const char* label;
        quint32 type;
        QByteArray data;
        RegValue expected;
    };
    // Text types lose their final byte as the terminator, whatever it is: "abc" gives "ab", and
    // the five bytes of the multi-string give four characters. A dword shorter than four bytes is
    // filled up with zeros, so 05 reads as 5, while the big-endian 00 00 01 02 reads as 258.
    const std::vector<Raw> cases = {
        {"multi-string keeps its NULs", REG_MULTI_SZ, QByteArray("a\0b\0\0", 5), QString::fromLatin1("a\0b\0", 4)},
        {"big-endian dword", REG_DWORD_BIG_ENDIAN, Bytes({0x00, 0x00, 0x01, 0x02}), qint32(258)},
        {"zero-byte text is empty", REG_SZ, QByteArray(), QString()},
        {"zero-byte expandable text is empty", REG_EXPAND_SZ, QByteArray(), QString()},
        {"text without its NUL loses the last byte", REG_SZ, QByteArray("abc"), QStringLiteral("ab")},
        {"expandable text", REG_EXPAND_SZ, Sz("%KESTRINE_TEST_HOME%/x"), QStringLiteral("/home/tester/x")},
        {"short dword", REG_DWORD, Bytes({0x05}), qint32(5)},
        {"type none is raw bytes", REG_NONE, Bytes({0x09, 0x08}), Bytes({0x09, 0x08})},
        {"link is raw bytes", REG_LINK, QByteArray("x\0", 2), QByteArray("x\0", 2)},
        {"unknown type is raw bytes", 11, Bytes({1, 2, 3, 4, 5, 6, 7, 8}), Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
    };
    for (const Raw& c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = QString::fromLatin1(c.label);
        storeRaw(HKEY_LOCAL_MACHINE, kSection, name, c.type, c.data);
        // Starts as REG_SZ in every round, so the rows of other types show that the stored type
        // decides how the bytes are read.
        cRegistry reader = registryFor(name, REG_SZ);
        reader.setDefault(QStringLiteral("default"));
        const RegValue value = reader.Value();
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(reader.ValueType(), c.type);
    }
}

TEST_F(RegistryValueTest, AbsentValueGivesDefaultAndKeepsValueType)
{
    cRegistry reader = registryFor(QStringLiteral("Missing"), REG_BINARY);
    EXPECT_EQ(reader.Value(), RegValue{}) << "a fresh instance defaults to empty";
    // A 16-bit default must come back as a 16-bit value, neither widened nor converted to suit
    // REG_BINARY.
    reader.setDefault(qint16(1000));
    EXPECT_EQ(reader.Value(), RegValue{qint16(1000)});
    EXPECT_EQ(reader.ValueType(), REG_BINARY);
    EXPECT_FALSE(QFileInfo::exists(storeFile())) << "reading must not create the store";

    // Present key, absent value; and a hive that is not a root key.
    storeRaw(HKEY_LOCAL_MACHINE, kSection, QStringLiteral("Other"), REG_SZ, Sz("x"));
    EXPECT_EQ(reader.Value(), RegValue{qint16(1000)});
    reader.setClassKey(0);
    // Other does exist under HKEY_LOCAL_MACHINE, so the default can only result from hive 0 and
    // not from a missing name.
    reader.setValueKey(QStringLiteral("Other"));
    EXPECT_EQ(reader.Value(), RegValue{qint16(1000)});
    EXPECT_EQ(reader.ValueType(), REG_BINARY);
}

TEST_F(RegistryValueTest, BinaryReadWritesBackUnchanged)
{
    storeRaw(HKEY_LOCAL_MACHINE, kSection, QStringLiteral("Blob"), REG_BINARY, Bytes({0xAA, 0x00, 0x55}));
    cRegistry reg = registryFor(QStringLiteral("Blob"), REG_SZ);
    const RegValue value = reg.Value();
    ASSERT_TRUE(std::holds_alternative<QByteArray>(value));
    // The middle byte is zero; a size of 3 shows that the value was not cut there.
    EXPECT_EQ(std::get<QByteArray>(value).size(), 3);
    // Only the name changes; hive, section and the type taken over by the read stay in force for
    // the write.
    reg.setValueKey(QStringLiteral("Copy"));
    reg.setValue(value); // ValueType is REG_BINARY after the read
    const Stored s = stored(HKEY_LOCAL_MACHINE, kSection, QStringLiteral("Copy"));
    EXPECT_EQ(s.type, REG_BINARY);
    EXPECT_EQ(s.data, Bytes({0xAA, 0x00, 0x55}));
}

TEST_F(RegistryValueTest, WriteReplacesValueOfAnyTypeAndNameCase)
{
    storeRaw(HKEY_LOCAL_MACHINE, kSection, QStringLiteral("Mixed"), REG_DWORD, Bytes({1, 0, 0, 0}));
    // Name, section spelling and type all differ from what is stored, yet the write must land on
    // the existing value and replace it.
    cRegistry reg = registryFor(QStringLiteral("MIXED"), REG_SZ);
    reg.setSectionKey(kSection.toUpper());
    reg.setValue(QStringLiteral("now text"));
    const Stored s = stored(HKEY_LOCAL_MACHINE, kSection, QStringLiteral("mixed"));
    EXPECT_EQ(s.type, REG_SZ);
    EXPECT_EQ(s.data, Sz("now text"));

    QStringList names;
    qint32 count = -1;
    reg.setSectionKey(kSection);
    reg.EnumerateValues(names, count);
    EXPECT_EQ(names, QStringList{QStringLiteral("Mixed")}) << "one value, first spelling kept";
    EXPECT_EQ(count, 1);
}

TEST_F(RegistryValueTest, NumbersFollowTheLocaleDecimalSeparator)
{
    // German writes a decimal comma and groups thousands with a dot, so grouped output would be
    // "-1.234,5" where "-1234,5" is expected.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    cRegistry reg = registryFor(QStringLiteral("Number"), REG_SZ);
    reg.setValue(-1234.5f);
    EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, kSection, QStringLiteral("Number")).data, Sz("-1234,5"))
        << "no grouping, locale decimal separator";
    // Widened to double, this single is about 0.10000000149, so formatting with double precision
    // would show digits that are not needed to recover it.
    reg.setValue(0.1f);
    EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, kSection, QStringLiteral("Number")).data, Sz("0,1"))
        << "shortest digits that read back to the same single";
}

} // namespace
