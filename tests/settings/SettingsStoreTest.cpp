// The program's settings over the registry: names, defaults and text forms.
#include "StoreFixture.h"

#include "KestrineConfig.h"
#include "settings/SettingNames.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const QString kSettingsKey = QStringLiteral("Software\\Orvalis\\Kestrine\\Settings");

class SettingsStoreTest : public StoreFixture {
protected:
    // Both the template test and the folder test set Region for the whole process. If it stayed
    // set, a later read of a text holding %Region% would expand it, so it goes before the base
    // class puts back XDG_CONFIG_HOME and the locale.
    void TearDown() override
    {
        qunsetenv("Region");
        StoreFixture::TearDown();
    }
    static RegValue Read(const QString& name, const RegValue& fallback)
    {
        return ReadSetting(kSettingsAppKey, kSettingsSection, name, fallback);
    }
    static void Write(const QString& name, const RegValue& value)
    {
        WriteSetting(kSettingsAppKey, kSettingsSection, name, value);
    }
};

TEST_F(SettingsStoreTest, FirstStartGivesDefaultsAndWritesNothing)
{
    const RegValue left = Read(kMainLeft, kDefaultMainLeft);
    ASSERT_TRUE(std::holds_alternative<qint16>(left)) << "the default comes back unchanged, kind and all";
    EXPECT_EQ(std::get<qint16>(left), 1000);
    EXPECT_EQ(SettingToSingle(Read(kMainTop, kDefaultMainTop), 1000.0f), 1000.0f);
    EXPECT_EQ(Read(kOutputFormat, kDefaultOutputFormat),
              RegValue{QStringLiteral("%Country%|%Region%|%County%|%Latitude%|%Longitude%|%Altitude%")});
    EXPECT_EQ(Read(kSiteAddress, kDefaultSiteAddress), RegValue{QStringLiteral(KESTRINE_DEFAULT_SITE_ADDRESS)});
    // Checked after the four reads, so it shows that reading a missing setting does not create the
    // store file.
    EXPECT_FALSE(QFileInfo::exists(storeFile()));
}

TEST_F(SettingsStoreTest, DefaultTemplateIsStoredExpandableAndReadsBack)
{
    // Reading expands variable references. A Region inherited from the machine's environment would
    // change the text read back, so it has to be unset before the first comparison.
    qunsetenv("Region");
    Write(kOutputFormat, kDefaultOutputFormat);
    const Stored s = stored(HKEY_LOCAL_MACHINE, kSettingsKey, kOutputFormat);
    EXPECT_EQ(s.type, REG_EXPAND_SZ);
    // The raw bytes are compared because Read would already have expanded them. Text is kept as
    // UTF-8 with one closing zero byte, and %Region% is still in it as written.
    EXPECT_EQ(s.data, kDefaultOutputFormat.toUtf8() + '\0');
    EXPECT_EQ(SettingToText(Read(kOutputFormat, QStringLiteral("x"))), kDefaultOutputFormat);

    // Nothing is written again here. The second read differs only because the environment changed,
    // so expansion happens at read time. References without a variable, such as %Country%, stay as
    // they are.
    qputenv("Region", "Alsace");
    EXPECT_EQ(SettingToText(Read(kOutputFormat, QStringLiteral("x"))),
              QStringLiteral("%Country%|Alsace|%County%|%Latitude%|%Longitude%|%Altitude%"));
}

TEST_F(SettingsStoreTest, WindowEdgesStoreAsLocaleTextAndReadBack)
{
    struct Case {
        float edge;
        const char* storedText;
    };
    // These edges have exact float values, so EXPECT_EQ can compare them after the trip through
    // text without a tolerance.
    for (const Case& c : {Case{1000.0f, "1000"}, Case{-1500.0f, "-1500"}, Case{-7.5f, "-7.5"}}) {
        SCOPED_TRACE(c.storedText);
        Write(kMainLeft, c.edge);
        const Stored s = stored(HKEY_LOCAL_MACHINE, kSettingsKey, kMainLeft);
        EXPECT_EQ(s.type, REG_SZ);
        EXPECT_EQ(s.data, QByteArray(c.storedText) + '\0');
        EXPECT_EQ(SettingToSingle(Read(kMainLeft, kDefaultMainLeft), 1000.0f), c.edge);
    }

    // The text follows the default locale: -1234.5 becomes "-1234,5", with a decimal comma and no
    // group separator. Writing and reading both run under the German locale here, and the
    // fixture's TearDown resets it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Write(kMainTop, -1234.5f);
    EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, kSettingsKey, kMainTop).data, QByteArray("-1234,5") + '\0');
    EXPECT_EQ(SettingToSingle(Read(kMainTop, kDefaultMainTop), 1000.0f), -1234.5f);
}

TEST_F(SettingsStoreTest, EdgeThatIsNotANumberFallsBackTo1000)
{
    // The whole text must be a finite number: "12px" does not count as 12, and "1e999" is beyond
    // the range of a float. The 1000 comes from the second argument of SettingToSingle, since Read
    // finds a stored value and does not use its own default.
    for (const char* text : {"left", "", "12px", "nan", "1e999"}) {
        SCOPED_TRACE(text);
        Write(kMainLeft, QString::fromLatin1(text));
        EXPECT_EQ(SettingToSingle(Read(kMainLeft, kDefaultMainLeft), 1000.0f), 1000.0f);
    }
    // Another program's number types are used as they are.
    storeRaw(HKEY_LOCAL_MACHINE, kSettingsKey, kMainLeft, REG_DWORD, Bytes({0x2C, 0x01, 0x00, 0x00}));
    // The four bytes are little-endian: 0x2C + 0x01 * 256 = 44 + 256 = 300.
    EXPECT_EQ(SettingToSingle(Read(kMainLeft, kDefaultMainLeft), 1000.0f), 300.0f);
    // A single binary byte is not taken as a number, so the result is the fallback 1000 and not
    // 44.
    storeRaw(HKEY_LOCAL_MACHINE, kSettingsKey, kMainLeft, REG_BINARY, Bytes({0x2C}));
    EXPECT_EQ(SettingToSingle(Read(kMainLeft, kDefaultMainLeft), 1000.0f), 1000.0f);
}

TEST_F(SettingsStoreTest, TextSettingsRoundTripAsSaved)
{
    // The lone separator is what an empty folder box saves as; a template without a "%"
    // pair keeps its tabs and quotation marks.
    const QStringList texts = {QStringLiteral("/"), QStringLiteral("\\"), QString(),
                               QStringLiteral("Town\t\"Lat\"|50%"), QStringLiteral("/srv/geo data/")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        Write(kOutputFolder, text);
        EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, kSettingsKey, kOutputFolder).type, REG_SZ);
        // The fallback differs from each text in the list, so a lost value cannot pass for a
        // stored one, not even the empty text.
        const RegValue back = Read(kOutputFolder, QStringLiteral("default"));
        EXPECT_EQ(back, RegValue{text}) << "a stored empty text is not the default";
    }
    Write(kSiteAddress, QStringLiteral("http://example.org:8080"));
    EXPECT_EQ(SettingToText(Read(kSiteAddress, kDefaultSiteAddress)), QStringLiteral("http://example.org:8080"));
}

TEST_F(SettingsStoreTest, FolderWithVariableReferenceExpandsOnRead)
{
    qputenv("Region", "/tmp/region");
    Write(kOutputFolder, QStringLiteral("%Region%/data/"));
    // The %Region% pair makes the type expandable. The lone percent sign of "50%" in the test
    // above leaves its text a plain REG_SZ.
    EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, kSettingsKey, kOutputFolder).type, REG_EXPAND_SZ);
    EXPECT_EQ(SettingToText(Read(kOutputFolder, QString())), QStringLiteral("/tmp/region/data/"));
}

} // namespace
