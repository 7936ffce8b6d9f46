// Errors of the registry class: numbers, sources and descriptions, and that a failing
// call leaves the store as it was.
#include "StoreFixture.h"

#include "platform/core/AppError.h"
#include "settings/cRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Checks how cRegistry reports failure: the number, source and description of the AppError it
// raises, and what the store holds afterwards. Each test sets up a cRegistry with hive, section,
// value name and type, runs one operation through Capture, and compares the Raised record with the
// exact expected text. StoreFixture supplies the store's paths and the stored() lookup used to
// confirm that nothing was written. Some tests first break the store on disk, while others leave
// it usable and pass input or keys that the operation must refuse.
const QString kSource = QStringLiteral("kestrine_settings_tests.cRegistry");
const QString kSettingsKey = QStringLiteral("Software\\Orvalis\\Kestrine\\Settings");

// The defaults stand for a call that raised nothing, so comparing number with an expected error
// code also fails when no error came.
struct Raised {
    bool raised = false;
    qint32 number = 0;
    QString source;
    QString description;
};

// Turns an AppError into plain values that can be compared after the call. Other exception types
// pass through and fail the test.
Raised Capture(const std::function<void()>& call)
{
    Raised r;
    try {
        call();
    } catch (const AppError& e) {
        r = {true, e.number(), e.source(), e.description()};
    }
    return r;
}

class RegistryErrorTest : public StoreFixture {
protected:
    // Prepares a registry object for one value under the settings key without writing it; callers
    // pick the value, or change the hive and section first.
    cRegistry settingsValue(const QString& name, quint32 type) const
    {
        cRegistry reg;
        reg.setClassKey(HKEY_LOCAL_MACHINE);
        reg.setSectionKey(kSettingsKey);
        reg.setValueKey(name);
        reg.setValueType(type);
        return reg;
    }

    // Makes the store impossible to create or open, whoever runs the test: its folder's
    // place is taken by a plain file.
    void blockStore()
    {
        ASSERT_TRUE(QDir().mkpath(configDir()));
        QFile blocker(configDir() + QStringLiteral("/Kestrine"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
};

TEST_F(RegistryErrorTest, UnwritableStoreRaises26001WithTheValueText)
{
    struct Case {
        const char* label;
        std::function<void()> breakStore;
    };
    // The first case leaves no folder to hold the store; the second has the folder but fills the
    // store file with bytes that are no database. Both must give the same error.
    const std::vector<Case> cases = {
        {"folder taken by a file", [this] { blockStore(); }},
        {"store file is not a database",
         [this] {
             ASSERT_TRUE(QDir().mkpath(configDir() + QStringLiteral("/Kestrine")));
             QFile garbage(storeFile());
             ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
             garbage.write(QByteArray(4096, 'x'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the case before left behind: the plain file named Kestrine from the first
        // case would keep the second from making a folder of that name.
        QDir(configDir()).removeRecursively();
        c.breakStore();
        cRegistry reg = settingsValue(QStringLiteral("MainLeft"), REG_SZ);
        // A float on purpose: the message must show it as 1000, without a decimal point.
        const Raised r = Capture([&] { reg.setValue(1000.0f); });
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.number, 26001);
        EXPECT_EQ(r.source, kSource);
        // HKEY_LOCAL_MACHINE is 0x80000002, which read as a signed 32-bit number is 2147483650 -
        // 4294967296 = -2147483646.
        EXPECT_EQ(r.description,
                  QStringLiteral("Failed to set registry value Key: '-2147483646',Section: "
                                 "'Software\\Orvalis\\Kestrine\\Settings',Key: 'MainLeft' to value: '1000'"));
        // Reads of the broken store give the default.
        reg.setDefault(qint16(1000));
        // The broken store is not reported on reading: the default comes back as the 16-bit
        // integer it was set as, and the key counts as absent.
        EXPECT_EQ(reg.Value(), RegValue{qint16(1000)});
        EXPECT_FALSE(reg.KeyExists());
    }
}

TEST_F(RegistryErrorTest, HiveShowsAsSignedDecimal)
{
    blockStore();
    cRegistry reg = settingsValue(QStringLiteral("V"), REG_SZ);
    // Replaces the hive and section that settingsValue filled in; the value name V stays and shows
    // up in the message.
    reg.setClassKey(HKEY_CLASSES_ROOT);
    reg.setSectionKey(QStringLiteral(".kgd"));
    const Raised r = Capture([&] { reg.setValue(qint32(-7)); });
    // HKEY_CLASSES_ROOT is 0x80000000, the lowest signed 32-bit number.
    EXPECT_EQ(r.description,
              QStringLiteral("Failed to set registry value Key: '-2147483648',Section: '.kgd',Key: 'V' to value: '-7'"));
}

TEST_F(RegistryErrorTest, TypedWriteFailures)
{
    struct Case {
        const char* label;
        quint32 type;
        RegValue value;
        qint32 number;
        QString source;
        QString description;
    };
    // Shared start of the messages, cut off right after the opening quote of the value name, so
    // that each case adds its own name and value.
    const QString prefix = QStringLiteral("Failed to set registry value Key: '-2147483646',Section: "
                                          "'Software\\Orvalis\\Kestrine\\Settings',Key: '");
    // The label doubles as the value name, which ties each message and each lookup to its own
    // case. Binary type with a value that is not bytes gives 26001 with empty source and
    // description; the unsupported types give another number and the full text.
    const std::vector<Case> cases = {
        {"text as binary", REG_BINARY, QStringLiteral("abc"), 26001, QString(), QString()},
        {"number as binary", REG_BINARY, qint32(5), 26001, QString(), QString()},
        {"multi-string", REG_MULTI_SZ, QStringLiteral("a"), -2147194455, kSource,
         prefix + QStringLiteral("multi-string' to value: 'a'")},
        {"type zero", REG_NONE, qint16(12), -2147194455, kSource, prefix + QStringLiteral("type zero' to value: '12'")},
        {"type six", REG_LINK, QByteArray("raw"), -2147194455, kSource,
         prefix + QStringLiteral("type six' to value: 'raw'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cRegistry reg = settingsValue(QString::fromLatin1(c.label), c.type);
        const Raised r = Capture([&] { reg.setValue(c.value); });
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.number, c.number);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.description, c.description);
        // Looks the value up in the store apart from the object that failed, so a write made
        // before the error would be noticed.
        EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, kSettingsKey, QString::fromLatin1(c.label)).status, ERROR_FILE_NOT_FOUND)
            << "nothing written";
    }
}

TEST_F(RegistryErrorTest, NonIntegerAsDwordIsSilentlySkipped)
{
    // Digits in a string, a whole-numbered float and an empty value: none of them is converted to
    // an integer for REG_DWORD.
    for (const RegValue& value : {RegValue{QStringLiteral("12")}, RegValue{12.0f}, RegValue{}}) {
        cRegistry reg = settingsValue(QStringLiteral("Count"), REG_DWORD);
        EXPECT_NO_THROW(reg.setValue(value));
        EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, kSettingsKey, QStringLiteral("Count")).status, ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(reg.KeyExists()) << "the key is still created";
    }
}

TEST_F(RegistryErrorTest, KeyAndValueOperationFailures)
{
    cRegistry reg;
    reg.setClassKey(HKEY_LOCAL_MACHINE);
    reg.setSectionKey(QStringLiteral("Software\\Tree\\Leaf"));
    // Creating the leaf brings its parent into being as well, and the steps below work on that
    // parent.
    ASSERT_TRUE(reg.CreateKey());

    reg.setSectionKey(QStringLiteral("Software\\Tree"));
    // Only the section has changed since CreateKey; the hive set at the top still applies.
    Raised r = Capture([&] { reg.DeleteKey(); });
    EXPECT_EQ(r.number, 26001);
    EXPECT_EQ(r.source, kSource);
    EXPECT_EQ(r.description, QStringLiteral("Failed to delete registry Key: '-2147483646',Section: 'Software\\Tree"))
        << "refused while a subkey exists";
    EXPECT_TRUE(reg.KeyExists());

    // This key does not exist, so DeleteValue already fails on opening it and never gets to look
    // for the value.
    reg.setSectionKey(QStringLiteral("Software\\Nowhere"));
    reg.setValueKey(QStringLiteral("v"));
    r = Capture([&] { reg.DeleteValue(); });
    EXPECT_EQ(r.number, 26001);
    EXPECT_EQ(r.description,
              QStringLiteral("Failed to open key '-2147483646',Section: 'Software\\Nowhere' for delete access"));

    // This key exists and the value name v is still set from the step before, so opening succeeds
    // and the missing value is what fails, with a different text.
    reg.setSectionKey(QStringLiteral("Software\\Tree"));
    r = Capture([&] { reg.DeleteValue(); });
    EXPECT_EQ(r.number, 26001);
    EXPECT_EQ(r.description, QStringLiteral("Failed to delete registry Key: '-2147483646',Section: 'Software\\Tree',"
                                            "Key: 'v, the value does not exist"));

    // Zero names no hive, so there is nothing to create the key under.
    reg.setClassKey(0);
    reg.setSectionKey(QStringLiteral("Software\\Other"));
    r = Capture([&] { reg.CreateKey(); });
    EXPECT_EQ(r.number, 26001);
    EXPECT_EQ(r.source, kSource);
    EXPECT_EQ(r.description, QStringLiteral("Failed to create registry Key: 'Software\\Other"));
}

TEST_F(RegistryErrorTest, AdditionalAssociationsCheckTheirInputFirst)
{
    cRegistry reg;
    reg.setClassKey(HKEY_CLASSES_ROOT);
    // Five strings are one full Name/Text/Command group plus two left over, so the list is refused
    // before the hive or the class matters.
    Raised r = Capture([&] {
        reg.CreateAdditionalEXEAssociations(QStringLiteral("Kestrine.GeoData"),
                                            {QStringLiteral("edit"), QStringLiteral("&Edit"), QStringLiteral("cmd"),
                                             QStringLiteral("view"), QStringLiteral("&View")});
    });
    EXPECT_EQ(r.number, -2147194452);
    EXPECT_EQ(r.source, kSource);
    EXPECT_EQ(r.description, QStringLiteral("Invalid parameter list passed to CreateAdditionalEXEAssociations - "
                                            "expected Name/Text/Command"));
    // An empty list has no left-over strings, yet it is refused with the same number: at least one
    // full group is needed.
    r = Capture([&] { reg.CreateAdditionalEXEAssociations(QStringLiteral("Kestrine.GeoData"), {}); });
    EXPECT_EQ(r.number, -2147194452);

    // One complete group passes the list check, so the next one answers: no class has been set on
    // this object.
    r = Capture([&] {
        reg.CreateAdditionalEXEAssociations(QStringLiteral("Kestrine.GeoData"),
                                            {QStringLiteral("edit"), QStringLiteral("&Edit"), QStringLiteral("cmd")});
    });
    EXPECT_EQ(r.number, -2147194451);
    EXPECT_EQ(r.source, kSource);
    EXPECT_EQ(r.description, QStringLiteral("Error - attempt to create additional associations before class defined."));
    // The store file does not even exist after three refused calls, so the checks must stay ahead
    // of anything that creates it.
    EXPECT_FALSE(QFileInfo::exists(storeFile())) << "nothing written";
}

} // namespace
