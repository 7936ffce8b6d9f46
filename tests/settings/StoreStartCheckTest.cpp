// A store found damaged at start is set aside, kept, and a new one takes its place.
#include "StoreFixture.h"

#include "settings/SettingNames.h"
#include "settings/SettingsStore.h"
#include "settings/StoreStartCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const QString kSettingsKey = QStringLiteral("Software\\Orvalis\\Kestrine\\Settings");

// An unreadable file gives a marker text instead of empty bytes, so a missing file fails a
// comparison with the expected contents.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Returns void because the ASSERT macros of GoogleTest need that. A failed ASSERT ends this
// helper, while the calling test runs on. Truncate keeps the tail of a longer earlier file from
// surviving behind shorter bytes.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class StoreStartCheckTest : public StoreFixture {
protected:
    // A real store with a few values, closed (its -wal folded in).
    QByteArray goodStore()
    {
        // Forty values of 200 characters make 8000 characters of text, which spreads the store
        // over several pages. The letters run from a to z and start again at i = 26.
        for (int i = 0; i < 40; ++i)
            WriteSetting(kSettingsAppKey, kSettingsSection, QStringLiteral("Value%1").arg(i),
                         QString(200, QLatin1Char('a' + i % 26)));
        return ReadAll(storeFile());
    }
    QStringList setAsideFiles() const
    {
        // Matches on the prefix of the set-aside name, so the store itself is not in the list.
        return QDir(configDir() + QStringLiteral("/Kestrine"))
            .entryList({QStringLiteral("registry.sqlite3.damaged-*")}, QDir::Files);
    }
};

TEST_F(StoreStartCheckTest, GoodStoreIsUsedAsItIs)
{
    // The bytes are taken before the check and compared afterwards, which shows that checking a
    // good store does not rewrite it.
    const QByteArray before = goodStore();
    const StoreCondition found = CheckStoreAtStart(storeFile(), 1500);
    EXPECT_EQ(found.state, StoreCondition::State::Ready);
    EXPECT_TRUE(found.canBeSaved());
    EXPECT_EQ(ReadAll(storeFile()), before);
    EXPECT_TRUE(setAsideFiles().isEmpty());
}

TEST_F(StoreStartCheckTest, MissingStoreIsReadyAndNotCreated)
{
    EXPECT_EQ(CheckStoreAtStart(storeFile(), 1500).state, StoreCondition::State::Ready);
    EXPECT_FALSE(QFileInfo::exists(storeFile()));
}

TEST_F(StoreStartCheckTest, DamagedStoreIsSetAsideKeptAndReplacedByANewOne)
{
    const QByteArray good = goodStore();
    // The cuts below need a store of more than 12288 bytes. With a smaller one, left(2 * 4096 +
    // 700) = left(8892) could return the whole undamaged file, and the case would prove nothing.
    ASSERT_GT(good.size(), 3 * 4096);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The cases go from bytes that are no database at all to subtle damage. The zeroed page keeps
    // the file's length: bytes 0 to 4095 are good, 4096 to 8191 are zero, and the rest follows
    // from 8192.
    const Case cases[] = {
        {"garbage", QByteArray(8192, '\x5a')},
        {"text", QByteArray("OutputFormat=%Country%\n")},
        {"cut inside the header", good.left(60)},
        {"cut inside a page", good.left(2 * 4096 + 700)},
        {"pages missing", good.left(good.size() - 4096)},
        {"zeroed page", good.left(4096) + QByteArray(4096, '\0') + good.mid(8192)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty folder. Otherwise set-aside files of earlier cases would
        // still be there, and the comparison with a list of one name below would fail.
        QDir(configDir() + QStringLiteral("/Kestrine")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(configDir() + QStringLiteral("/Kestrine")));
        WriteAll(storeFile(), c.bytes);

        const StoreCondition found = CheckStoreAtStart(storeFile(), 1500);
        ASSERT_EQ(found.state, StoreCondition::State::SetAside) << found.reason.toStdString();
        EXPECT_TRUE(found.canBeSaved());
        EXPECT_FALSE(found.reason.isEmpty());
        // The damaged file has left the store's name, which clears the way for the write below to
        // create a new store there.
        EXPECT_FALSE(QFileInfo::exists(storeFile()));
        EXPECT_EQ(setAsideFiles(), QStringList{QFileInfo(found.setAsidePath).fileName()});
        EXPECT_EQ(ReadAll(found.setAsidePath), c.bytes) << "kept as it was";

        // The next write makes a new store; the old one stays beside it.
        WriteSetting(kSettingsAppKey, kSettingsSection, kOutputFormat, QStringLiteral("after"));
        const Stored s = stored(HKEY_LOCAL_MACHINE, kSettingsKey, kOutputFormat);
        EXPECT_EQ(s.status, ERROR_SUCCESS);
        EXPECT_EQ(s.data, QByteArray("after") + '\0');
        // Read a second time after the write, to show that making the new store did not touch the
        // kept one.
        EXPECT_EQ(ReadAll(found.setAsidePath), c.bytes);
    }
}

TEST_F(StoreStartCheckTest, SecondDamageInTheSameSecondGetsANameOfItsOwn)
{
    ASSERT_TRUE(QDir().mkpath(configDir() + QStringLiteral("/Kestrine")));
    QStringList kept;
    // The folder is not emptied between the rounds, which follow each other closely. A set-aside
    // name built from the time to the second alone could repeat, and the first kept file would
    // then be lost or block the second.
    for (const char* bytes : {"first damage", "second damage"}) {
        WriteAll(storeFile(), bytes);
        const StoreCondition found = CheckStoreAtStart(storeFile(), 1500);
        ASSERT_EQ(found.state, StoreCondition::State::SetAside);
        EXPECT_EQ(ReadAll(found.setAsidePath), QByteArray(bytes));
        kept.append(found.setAsidePath);
    }
    EXPECT_NE(kept[0], kept[1]);
    // Different paths alone would not show that the first file survived, so the files on disk are
    // counted too.
    EXPECT_EQ(setAsideFiles().size(), 2);
}

} // namespace
