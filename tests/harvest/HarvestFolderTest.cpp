#include "harvest/CountryOutput.h"

#include "FolderFiles.h"
#include "platform/AppError.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    EXPECT_FALSE(QFile::exists(reopened.path())) << "an empty journal leaves no file";
}

TEST(HarvestJournalTest, ADamagedJournalSaysWhichFileAndWhatToDo)
{
    const QByteArray damaged[] = {
        "{\"version\":1,\"countries\":[{\"code\":\"FR\"",                             // cut short
        "{\"version\":7,\"countries\":[]}",                                          // another version
        "{\"version\":1,\"countries\":[{\"code\":\"FR\",\"state\":\"!!\",\"partBytes\":3}]}", // bad state
    };
    for (const QByteArray& text : damaged) {
        SCOPED_TRACE(text.toStdString());
        QTemporaryDir dir;
        HarvestJournal journal(dir.path());
        WriteFile(journal.path(), text);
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
}
