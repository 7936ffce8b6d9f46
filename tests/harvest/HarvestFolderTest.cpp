/*
 * Checks that a folder's journal of unfinished countries survives reopening, a write cut short and
 * damage, and that its lock admits one holder at a time, within a process and between processes.
 * Each test works in a temporary folder of its own. The journal tests write through HarvestJournal
 * or plant raw bytes in its files, then read the entries back with unfinished(). The lock tests
 * probe the folder through LockRefusal, which turns the outcome of taking the lock into a message
 * to compare.
 */
#include "harvest/files/CountryOutput.h"
#include "harvest/files/HarvestFolderLock.h"

#include "FolderFiles.h"
#include "platform/core/AppError.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Compares position by position, so the order counts as well as the fields. outputFormat is not
// among the fields compared.
void ExpectSame(const QList<JournalEntry>& actual, const QList<JournalEntry>& expected)
{
    // Guards the indexing below. A fatal check here leaves only this helper, so the calling test
    // goes on.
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
        // The lock lives only until the return, so a successful probe does not keep the folder
        // locked for the next one.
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
    // The explicit length of 8 keeps the leading zero byte, where a plain C string would end. The
    // part size is above what 32 bits hold, so a narrowing on the way to disk would show.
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
        // FR must keep its place ahead of PL, now with 5'000'000'223 bytes.
        journal.put(fr); // replaced in place
        journal.remove(QStringLiteral("DE"));
        // XX was never put: removing an unknown country must neither throw nor disturb the others.
        journal.remove(QStringLiteral("XX"));
    }
    // The trailing slash is deliberate: both spellings of the folder must lead to the same
    // journal.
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
    ASSERT_EQ(files.size(), 2);
    // The third write went where the first was; cut it short as a kill would.
    const QString newest = dir.filePath(ReadFile(dir.filePath(files[0])).contains(R"("d*")") ? files[0] : files[1]);
    const QByteArray whole = ReadFile(newest);
    // The copy is now three bytes shorter than written, so reading must fall back to the other
    // one, which holds "search 2".
    WriteFile(newest, whole.left(whole.size() - 3));
    ExpectSame(HarvestJournal(dir.path()).unfinished(), {second});
}

TEST(HarvestJournalTest, ADamagedJournalSaysWhichFileAndWhatToDo)
{
    // Builds a journal copy whose header carries the byte count and SHA-1 of the JSON after it.
    // Both are computed from the given text, so the bad state below gets past them and must be
    // caught by its content.
    const auto copy = [](const QByteArray& format, const QByteArray& json) {
        return "KESTRINE-JOURNAL " + format + " 1 " + QByteArray::number(json.size()) + ' '
               + QCryptographicHash::hash(json, QCryptographicHash::Sha1).toHex() + '\n' + json;
    };
    // These are 66 bytes; chopping one leaves 65 behind a header that still says 66.
    const QByteArray fr = R"({"version":1,"countries":[{"code":"FR","state":"","partBytes":3}]})";
    const QByteArray damaged[] = {
        "{\"version\":1}",                                           // not a journal at all
        copy("1", fr).chopped(1),                                     // cut short
        copy("2", fr),                                                // another version
        copy("1", R"({"version":1,"countries":[{"code":"FR","state":"!!","partBytes":3}]})"), // bad state
    };
    for (const QByteArray& text : damaged) {
        SCOPED_TRACE(text.toStdString());
        QTemporaryDir dir;
        HarvestJournal journal(dir.path());
        WriteFile(journal.path() + QStringLiteral(".1"), copy("1", fr));
        EXPECT_EQ(journal.unfinished().size(), 1) << "the fixture's own copy is whole";
        // Only this one copy exists, so there is no other to fall back on. The same journal object
        // is asked again and must notice that the file has changed.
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
    // The holder prints once it has the lock; probing before that could find the folder still
    // free.
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), "locked");

    const QString refusal = LockRefusal(dir.path());
    EXPECT_TRUE(refusal.contains(QStringLiteral("process %1").arg(holder.processId()))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("kestrine_lock_holder"))) << refusal.toStdString();

    holder.kill(); // SIGKILL: the lock file stays behind
    // The kill takes effect asynchronously, so the probe has to wait until the process is gone.
    // After that the leftover file alone must not count as a held lock.
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral(".kestrine.lock"))));
    EXPECT_EQ(LockRefusal(dir.path()), QString());
}

TEST(HarvestFolderLockTest, AFolderThatCannotHoldALockSaysSo)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing"));
    // A missing folder must be reported as an AppError, since LockRefusal catches nothing else.
    const QString refusal = LockRefusal(missing);
    EXPECT_TRUE(refusal.contains(missing) && refusal.contains(QStringLiteral("Check that the folder exists")))
        << refusal.toStdString();
}
