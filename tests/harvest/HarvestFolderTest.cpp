#include "harvest/files/CountryOutput.h"
#include "harvest/files/HarvestFolderLock.h"

#include "FolderFiles.h"
#include "harvest/files/PartFiles.h"
#include "platform/core/AppError.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace kestrine;
using namespace kestrine::test;

namespace {

void ExpectSame(const QList<JournalEntry>& actual, const QList<JournalEntry>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(expected[i].countryCode.toStdString());
        EXPECT_EQ(actual[i].countryCode, expected[i].countryCode);
        EXPECT_EQ(actual[i].searchState, expected[i].searchState);
        EXPECT_EQ(actual[i].partBytes, expected[i].partBytes);
        EXPECT_EQ(actual[i].towns, expected[i].towns);
        EXPECT_EQ(actual[i].nextQuery, expected[i].nextQuery);
        EXPECT_EQ(actual[i].stopped, expected[i].stopped);
    }
}

// The folder-in-use message, or "" when the lock was taken.
QString LockRefusal(const QString& folder)
{
    try {
        HarvestFolderLock lock(folder);
        return QString();
    } catch (const AppError& e) {
        return e.description();
    }
}

} // namespace

TEST(HarvestJournalTest, EntriesSurviveInTheOrderBegun)
{
    QTemporaryDir dir;
    JournalEntry fr{QStringLiteral("FR"), QByteArray("\0\xff stack", 8), 5'000'000'123LL, 3420,
                    QStringLiteral("lag*"), false};
    const JournalEntry pl{QStringLiteral("PL"), QByteArray(), 0, 0, QStringLiteral("łó*"), true};
    const JournalEntry de{QStringLiteral("DE"), "abc", 17, 2, QString(), false};
    {
        HarvestJournal journal(dir.path());
        journal.put(fr);
        journal.put(pl);
        journal.put(de);
        fr.partBytes += 100;
        fr.searchState = "moved on";
        journal.put(fr); // replaced in place
        journal.remove(QStringLiteral("DE"));
        journal.remove(QStringLiteral("XX"));
    }
    HarvestJournal reopened(dir.path() + u'/');
    ExpectSame(reopened.unfinished(), {fr, pl});
    ASSERT_TRUE(reopened.entry(QStringLiteral("PL")));
    EXPECT_TRUE(reopened.entry(QStringLiteral("PL"))->stopped);
    EXPECT_FALSE(reopened.entry(QStringLiteral("DE")));

    reopened.remove(QStringLiteral("FR"));
    reopened.remove(QStringLiteral("PL"));
    EXPECT_EQ(JournalFiles(dir.path()), QStringList()) << "an empty journal leaves no file";
}

// A kill in the middle of a journal write leaves the copy before it.
TEST(HarvestJournalTest, AWriteCutShortLeavesThePreviousJournal)
{
    QTemporaryDir dir;
    HarvestJournal journal(dir.path());
    const JournalEntry second{QStringLiteral("FR"), "search 2", 80, 8, QStringLiteral("c*"), false};
    journal.put(JournalEntry{QStringLiteral("FR"), "search 1", 40, 4, QStringLiteral("b*"), false});
    journal.put(second);
    journal.put(JournalEntry{QStringLiteral("FR"), "search 3", 99, 9, QStringLiteral("d*"), false});
    const QStringList files = JournalFiles(dir.path());
    ASSERT_FALSE(files.isEmpty());
    // Cut the third write short as a kill would.
    const QString newest = dir.filePath(ReadFile(dir.filePath(files[0])).contains(R"("d*")") ? files[0] : files.last());
    const QByteArray whole = ReadFile(newest);
    WriteFile(newest, whole.left(whole.size() - 3));
    ExpectSame(HarvestJournal(dir.path()).unfinished(), {second});
}

TEST(HarvestJournalTest, ADamagedJournalSaysWhichFileAndWhatToDo)
{
    const auto copy = [](const QByteArray& format, const QByteArray& json) {
        return "KESTRINE-JOURNAL " + format + " 1\n0 " + QByteArray::number(json.size()) + ' '
               + QCryptographicHash::hash(json, QCryptographicHash::Sha1).toHex() + '\n' + json;
    };
    const QByteArray fr = R"({"put":[{"code":"FR","state":"","partBytes":3}]})";
    const QByteArray damaged[] = {
        "{\"version\":1}",                                           // not a journal at all
        copy("2", fr).chopped(1),                                     // cut short
        copy("9", fr),                                                // another version
        copy("2", R"({"put":[{"code":"FR","state":"!!","partBytes":3}]})"), // bad state
    };
    for (const QByteArray& text : damaged) {
        SCOPED_TRACE(text.toStdString());
        QTemporaryDir dir;
        HarvestJournal journal(dir.path());
        WriteFile(journal.path() + QStringLiteral(".1"), copy("2", fr));
        EXPECT_EQ(journal.unfinished().size(), 1) << "the fixture's own copy is whole";
        WriteFile(journal.path() + QStringLiteral(".1"), text);
        try {
            journal.unfinished();
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().contains(journal.path())) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QStringLiteral("Delete it"))) << e.description().toStdString();
        }
    }
}

TEST(HarvestFolderLockTest, ASecondLockInTheProcessIsRefusedUntilTheFirstGoes)
{
    QTemporaryDir dir;
    {
        HarvestFolderLock first(dir.path());
        const QString refusal = LockRefusal(dir.path());
        EXPECT_TRUE(refusal.contains(QString::number(QCoreApplication::applicationPid()))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QCoreApplication::applicationName())) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(dir.path())) << refusal.toStdString();
    }
    EXPECT_EQ(LockRefusal(dir.path()), QString());
}

TEST(HarvestFolderLockTest, AnotherProcessHoldsTheLockUntilItIsKilled)
{
    QTemporaryDir dir;
    QProcess holder;
    holder.start(QStringLiteral(KESTRINE_LOCK_HOLDER), {dir.path()});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), "locked");

    const QString refusal = LockRefusal(dir.path());
    EXPECT_TRUE(refusal.contains(QStringLiteral("process %1").arg(holder.processId()))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("kestrine_lock_holder"))) << refusal.toStdString();

    holder.kill(); // SIGKILL: the lock file stays behind
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral(".kestrine.lock"))));
    EXPECT_EQ(LockRefusal(dir.path()), QString());
}

TEST(HarvestFolderLockTest, AFolderThatCannotHoldALockSaysSo)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const QString refusal = LockRefusal(missing);
    EXPECT_TRUE(refusal.contains(missing) && refusal.contains(QStringLiteral("Check that the folder exists")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << "the cause: " << refusal.toStdString();
}

// What a kill, a full disk or a hand can leave where the journal's files are.
// A file created and killed before its first write is passed over; anything
// else that is not a journal stops it, and the message names the real file.
TEST(HarvestJournalTest, WhatIsNotAJournalIsPassedOverOrNamed)
{
    const JournalEntry fr{QStringLiteral("FR"), "s", 3, 1, QStringLiteral("b*"), false};
    const struct {
        const char* name;
        bool wholeBeside;  // a whole copy in the other file
        void (*make)(const QString& path);
        const char* refusal; // what the message says, or nullptr when the journal is read
    } cases[] = {
        {"an empty file alone", false, [](const QString& p) { WriteFile(p, ""); }, nullptr},
        {"an empty file beside a whole copy", true, [](const QString& p) { WriteFile(p, ""); }, nullptr},
        {"garbage alone", false, [](const QString& p) { WriteFile(p, "garbage\n"); }, "not a harvest journal"},
        {"garbage beside a whole copy", true, [](const QString& p) { WriteFile(p, "garbage\n"); }, nullptr},
        {"a folder", true, [](const QString& p) { QDir().mkpath(p); }, "not a regular file"},
        {"a link", true, [](const QString& p) { QFile::link(QStringLiteral("/etc/hostname"), p); }, "symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QString victim = HarvestJournal(dir.path()).path() + QStringLiteral(".0");
        if (c.wholeBeside) {
            HarvestJournal journal(dir.path());
            journal.put(fr);
            const QStringList files = JournalFiles(dir.path());
            ASSERT_EQ(files.size(), 1);
            victim = journal.path() + (files[0].endsWith(u'0') ? QStringLiteral(".1") : QStringLiteral(".0"));
        }
        c.make(victim);
        HarvestJournal journal(dir.path());
        try {
            const QList<JournalEntry> entries = journal.unfinished();
            EXPECT_EQ(c.refusal, nullptr) << "no error";
            EXPECT_EQ(entries.size(), c.wholeBeside ? 1 : 0);
            journal.put(JournalEntry{QStringLiteral("DE"), "t", 0, 0, {}, false}); // and it can be written
            EXPECT_TRUE(HarvestJournal(dir.path()).entry(QStringLiteral("DE")));
        } catch (const AppError& e) {
            ASSERT_NE(c.refusal, nullptr) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QStringLiteral("\"%1\"").arg(victim))) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QLatin1String(c.refusal))) << e.description().toStdString();
        }
    }
}

// Clearing deletes the older copy first: a kill between the two deletions
// never brings back a journal that still lists a country that has finished.
TEST(HarvestJournalTest, ClearingNeverBringsAnOlderCopyBack)
{
    static int stepsLeft = -1;
    struct Killed {};
    SetFolderStepHook([] {
        if (stepsLeft > 0 && --stepsLeft == 0)
            throw Killed{};
    });
    for (int kill = 1; kill <= 2; ++kill) {
        SCOPED_TRACE(kill);
        QTemporaryDir dir;
        HarvestJournal journal(dir.path());
        const QByteArray last(100'000, 'f');
        for (char c = 'a'; c <= 'f'; ++c) // large enough that both files hold a copy
            journal.put(JournalEntry{QStringLiteral("FR"), QByteArray(100'000, c), 1, 1, {}, false});
        ASSERT_EQ(JournalFiles(dir.path()).size(), 2);
        stepsLeft = kill;
        try {
            journal.remove(QStringLiteral("FR"));
        } catch (const Killed&) {
        }
        stepsLeft = -1;
        const auto entry = HarvestJournal(dir.path()).entry(QStringLiteral("FR"));
        EXPECT_TRUE(!entry || entry->searchState == last) << "an older copy came back";
    }
    SetFolderStepHook(nullptr);
}

// A journal that junk has grown is read once and cut back at its next change.
TEST(HarvestJournalTest, AJournalPaddedWithJunkIsCutBack)
{
    QTemporaryDir dir;
    HarvestJournal(dir.path()).put(JournalEntry{QStringLiteral("FR"), "s", 3, 1, {}, false});
    const QStringList files = JournalFiles(dir.path());
    ASSERT_EQ(files.size(), 1);
    const QString path = dir.filePath(files[0]);
    WriteFile(path, ReadFile(path) + QByteArray(8 << 20, '\0'));
    HarvestJournal journal(dir.path());
    ASSERT_TRUE(journal.entry(QStringLiteral("FR")));
    journal.put(JournalEntry{QStringLiteral("FR"), "t", 5, 2, {}, false});
    journal.put(JournalEntry{QStringLiteral("FR"), "u", 7, 3, {}, false});
    for (const QString& name : JournalFiles(dir.path()))
        EXPECT_LT(QFileInfo(dir.filePath(name)).size(), 1 << 20) << name.toStdString();
    EXPECT_EQ(HarvestJournal(dir.path()).entry(QStringLiteral("FR"))->searchState, QByteArray("u"));
}

// A lock file that a kill left empty (made, not yet written) blocks nothing.
TEST(HarvestFolderLockTest, AnEmptyLockFileLeftByAKillBlocksNothing)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral(".kestrine.lock")), "");
    EXPECT_EQ(LockRefusal(dir.path()), QString());
}
