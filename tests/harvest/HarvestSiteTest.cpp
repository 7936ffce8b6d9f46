// End to end against the local site with a small gazetteer extract: whole
// output files, backups, pause, stop and a site that dies mid-run.

#include "HarvestFixture.h"
#include "ExpectedFiles.h"
#include "SiteProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const QString kData = QStringLiteral(KESTRINE_HARVEST_TEST_DATA);

QByteArray Expected(const QString& code)
{
    return ExpectedFile(code);
}

// Paths under `folder` that this process holds open.
QStringList OpenFilesUnder(const QString& folder)
{
    QStringList open;
    // Link targets under /proc are fully resolved paths, so the folder must be resolved as well; a
    // temporary folder reached through a symlink would otherwise match nothing.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget().startsWith(canonical))
            open << fd.symLinkTarget();
    return open;
}

// Each test gets its own site process and its own run over three rows: QZ at row 0, XX unticked at
// row 1 and QY at row 2. QZ is walked first, so a run that ends early in QZ must leave QY alone.
// Two tests change ticks by these row numbers, so the order of the rows matters.
class HarvestSite : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test goes on without its
        // site.
        ASSERT_TRUE(site.start({QStringLiteral("--data"), kData + QStringLiteral("/two-level-cut-off.txt")}))
            << site.why().toStdString();
        f.run.setSiteAddress(site.baseUrl());
        f.addCountry(QStringLiteral("QZ"), QStringLiteral("Qzland"));
        f.addCountry(QStringLiteral("XX"), QStringLiteral("Not ticked"), false);
        f.addCountry(QStringLiteral("QY"), QStringLiteral("Qyland"));
        // Only QY has a file from before, and no backup; ExpectQyUntouched() looks for exactly
        // this text and for the absence of a .bak file.
        f.write(QStringLiteral("QY.txt"), "previous QY");
    }

    // Calls `action` once, when the run announces `query`.
    void At(const QString& query, std::function<void()> action)
    {
        // The same query comes round again with the next country: c* is searched for QZ and later
        // for QY, where the action must not run again. The flag is shared because the connection
        // keeps the lambda after At() has returned.
        auto done = std::make_shared<bool>(false);
        QObject::connect(&f.run, &HarvestRun::queryChanged, [=](const QString& q) {
            if (q == query && !*done) {
                *done = true;
                // The slot has no context object, so it runs directly inside the signal, before
                // the run goes on with this query. That is why a stop at m* leaves no line of m in
                // the file.
                action();
            }
        });
    }

    // QY was not reached: its file and backup are as before the run.
    void ExpectQyUntouched()
    {
        EXPECT_EQ(f.read(QStringLiteral("QY.txt")), QByteArray("previous QY"));
        EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("QY.txt.bak"))));
    }

    void ExpectIdleAfterRun()
    {
        EXPECT_EQ(f.statuses.last(), QStringLiteral("Ready"));
        EXPECT_FALSE(f.run.isRunning());
        EXPECT_FALSE(f.run.StopRequested());
        EXPECT_FALSE(f.run.Paused());
        EXPECT_TRUE(OpenFilesUnder(f.folder.path()).isEmpty()) << OpenFilesUnder(f.folder.path()).join(' ').toStdString();
    }

    // Declared before the fixture so that it is destroyed after it: the run is gone before its
    // site is.
    SiteProcess site;
    HarvestFixture f;
};

} // namespace

TEST_F(HarvestSite, WholeFilesEqualTheIndependentComputationAndBackupsRotate)
{
    // QZ starts with both a file and a backup, QY with a file only. One backup is kept: the old
    // file takes its place and the text "older QZ" is lost.
    f.write(QStringLiteral("QZ.txt"), "previous QZ");
    f.write(QStringLiteral("QZ.txt.bak"), "older QZ");
    ASSERT_TRUE(f.runToEnd());

    ASSERT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
    EXPECT_EQ(f.read(QStringLiteral("QZ.txt")), Expected(QStringLiteral("QZ")));
    EXPECT_EQ(f.read(QStringLiteral("QY.txt")), Expected(QStringLiteral("QY")));
    EXPECT_EQ(f.read(QStringLiteral("QZ.txt.bak")), QByteArray("previous QZ"));
    EXPECT_EQ(f.read(QStringLiteral("QY.txt.bak")), QByteArray("previous QY"));
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("XX.txt"))));
    EXPECT_EQ(f.countriesPanel, QStringLiteral("2/2"));
    EXPECT_EQ(f.run.TotalFound(), f.results.rowCount());
    EXPECT_EQ(f.results.text(0, ResultsModel::Country), QStringLiteral("Qzland"));
    ExpectIdleAfterRun();
}

TEST_F(HarvestSite, FormSentByPostGivesTheSameFile)
{
    SiteProcess postSite;
    ASSERT_TRUE(postSite.start({QStringLiteral("--data"), kData + QStringLiteral("/two-level-cut-off.txt"),
                                QStringLiteral("--form-method"), QStringLiteral("post")}))
        << postSite.why().toStdString();
    f.run.setSiteAddress(postSite.baseUrl());
    ASSERT_TRUE(f.runToEnd());
    ASSERT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
    EXPECT_EQ(f.read(QStringLiteral("QZ.txt")), Expected(QStringLiteral("QZ")));
}

TEST_F(HarvestSite, PauseThenResumeContinuesWhereItWaited)
{
    // Different start values make the comparison below fail if the pause or the timer never came.
    qint32 queriesAtPause = -1;
    qint32 queriesAtResume = -2;
    At(QStringLiteral("c*"), [&] { f.run.Pause(); });
    QObject::connect(&f.run, &HarvestRun::phaseChanged, [&](RunPhase p) {
        if (p == RunPhase::Pausing) {
            queriesAtPause = f.run.Queries();
            // The timer gives the paused run 100 ms in which it could wrongly search on; resuming
            // inside the signal would leave no pause to measure. Pause() works as a switch, so the
            // second call resumes.
            QTimer::singleShot(100, &f.run, [&] {
                queriesAtResume = f.run.Queries();
                f.run.Pause();
            });
        }
    });
    ASSERT_TRUE(f.runToEnd());

    EXPECT_EQ(queriesAtPause, queriesAtResume); // nothing was searched while paused
    EXPECT_EQ(f.statuses, QStringList({"Running", "Pausing", "Running", "Ready"}));
    EXPECT_EQ(f.read(QStringLiteral("QZ.txt")), Expected(QStringLiteral("QZ")));
    EXPECT_EQ(f.read(QStringLiteral("QY.txt")), Expected(QStringLiteral("QY")));
    ExpectIdleAfterRun();
}

TEST_F(HarvestSite, PauseThenStopEndsTheRunFromThePause)
{
    QList<std::pair<bool, bool>> states; // running, paused
    // Fires three times here: at the start, at the pause and at the end. The change to Stopping
    // adds no entry, so states[1] is the pause and states[2] the end.
    QObject::connect(&f.run, &HarvestRun::runStateChanged, [&] { states << std::pair(f.run.isRunning(), f.run.Paused()); });
    At(QStringLiteral("c*"), [&] {
        f.run.Pause();
        QTimer::singleShot(50, &f.run, &HarvestRun::Stop);
    });
    ASSERT_TRUE(f.runToEnd());

    EXPECT_EQ(f.statuses, QStringList({"Running", "Pausing", "Stopping", "Ready"}));
    ASSERT_EQ(states.size(), 3);
    EXPECT_EQ(states[1], std::pair(true, true));
    EXPECT_EQ(states[2], std::pair(false, false)); // not paused any more once ended
    // c* was announced but the pause came before its search, so the file has the lines of a and b
    // only. A stopped country still gets its file, unlike one that failed.
    EXPECT_EQ(f.read(QStringLiteral("QZ.txt")), ExpectedLines(QStringLiteral("QZ"), QStringLiteral("ab")));
    EXPECT_EQ(f.run.CountriesDone(), 0);
    EXPECT_EQ(f.countriesPanel, QStringLiteral("0/2"));
    ExpectQyUntouched();
    ExpectIdleAfterRun();
}

TEST_F(HarvestSite, StopDuringAMiddleSeedLeavesTheCountryUndone)
{
    At(QStringLiteral("m*"), [&] { f.run.Stop(); });
    ASSERT_TRUE(f.runToEnd());

    // Twelve seeds, a to l, were finished. The stop at m* keeps m out as well, and the country is
    // not done because later seeds were never searched.
    EXPECT_EQ(f.read(QStringLiteral("QZ.txt")), ExpectedLines(QStringLiteral("QZ"), QStringLiteral("abcdefghijkl")));
    EXPECT_EQ(f.run.CountriesDone(), 0);
    EXPECT_EQ(f.statuses, QStringList({"Running", "Stopping", "Ready"}));
    ExpectQyUntouched();
    ExpectIdleAfterRun();
}

TEST_F(HarvestSite, StopDuringTheLastSeedCountsTheCountryAsDone)
{
    At(QStringLiteral("z*"), [&] { f.run.Stop(); });
    ASSERT_TRUE(f.runToEnd());

    // z* was the last seed, so the country counts as done although the expected lines end with y.
    EXPECT_EQ(f.read(QStringLiteral("QZ.txt")),
              ExpectedLines(QStringLiteral("QZ"), QStringLiteral("abcdefghijklmnopqrstuvwxy")));
    EXPECT_EQ(f.run.CountriesDone(), 1);
    EXPECT_EQ(f.countriesPanel, QStringLiteral("1/2"));
    ExpectQyUntouched();
    ExpectIdleAfterRun();
}

TEST_F(HarvestSite, SiteDyingMidRunEndsTheRunWithAMessageAndClosedFiles)
{
    At(QStringLiteral("m*"), [&] { site.kill(); });
    ASSERT_TRUE(f.runToEnd());

    ASSERT_EQ(f.failures.size(), 1);
    EXPECT_TRUE(f.failures[0].contains(QStringLiteral("Qzland (QZ), query \"m*\""))) << f.failures[0].toStdString();
    EXPECT_TRUE(f.failures[0].contains(f.path(QStringLiteral("QZ.txt.part")))) << f.failures[0].toStdString();
    // The lines so far wait beside the country's file, which a failed country never replaces.
    EXPECT_EQ(f.read(QStringLiteral("QZ.txt.part")),
              ExpectedLines(QStringLiteral("QZ"), QStringLiteral("abcdefghijkl")));
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("QZ.txt"))));
    EXPECT_EQ(f.run.CountriesDone(), 0);
    ExpectQyUntouched();
    ExpectIdleAfterRun();
}

TEST_F(HarvestSite, CodesThatCannotNameAFileArePassedOverAndReported)
{
    for (const char* code : {"..", "a/b", "", "Q\tZ"})
        f.addCountry(QString::fromLatin1(code), QStringLiteral("bad"));
    QStringList skipped;
    QString message;
    QObject::connect(&f.run, &HarvestRun::codesSkipped, [&](const QStringList& codes, const QString& text) {
        skipped = codes;
        message = text;
    });
    // With QZ cleared, QY and the four bad codes are left ticked. The bad ones count in the total
    // but not as done, which gives 1/5 below.
    f.countries.setTicked(0, false); // QZ
    ASSERT_TRUE(f.runToEnd());

    EXPECT_EQ(skipped, QStringList({"..", "a/b", "", "Q\tZ"}));
    EXPECT_TRUE(message.contains(QStringLiteral("\"a/b\""))) << message.toStdString();
    EXPECT_EQ(f.read(QStringLiteral("QY.txt")), Expected(QStringLiteral("QY")));
    EXPECT_EQ(f.countriesPanel, QStringLiteral("1/5"));
    EXPECT_EQ(QDir(f.folder.path()).entryList(QDir::Files).size(), 2); // QY.txt and its backup
    ExpectIdleAfterRun();
}

TEST_F(HarvestSite, ATickClearedDuringTheRunCountsWhenTheWalkReachesIt)
{
    // The change is made in the middle of QZ; a run that had copied the ticked rows at its start
    // would still search QY.
    const auto untick = AtQuery(f.run, 1, [&] { f.countries.setTicked(2, false); }); // QY, while QZ is searched
    ASSERT_TRUE(f.runToEnd());
    QObject::disconnect(untick);

    EXPECT_EQ(f.read(QStringLiteral("QZ.txt")), Expected(QStringLiteral("QZ")));
    ExpectQyUntouched();
    ExpectIdleAfterRun();
}

TEST_F(HarvestSite, NoCountryTickedStillMakesTheFolder)
{
    for (int row = 0; row < f.countries.count(); ++row)
        f.countries.setTicked(row, false);
    // Neither level exists yet, so the run has to create the parent as well, even with no country
    // to write.
    const QString nested = f.folder.path() + QStringLiteral("/new/out/");
    f.run.setOutputFolder(nested);
    ASSERT_TRUE(f.runToEnd());

    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(QDir(nested).isEmpty());
    EXPECT_EQ(f.statuses, QStringList({"Running", "Ready"}));
    EXPECT_EQ(f.countriesPanel, QStringLiteral("0/0"));
}
