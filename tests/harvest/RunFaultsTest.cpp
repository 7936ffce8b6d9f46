// The run's risky paths: a resume that cannot be honoured, a pause undone and
// redone in one turn, a search order that gives nothing, a retry pause out of
// range, the counters after a failed start or a resume, and the resume after a
// site that says "cut-off" on every page, and settings saved while a run goes on.

#include "HarvestFixture.h"
#include "ScriptedSite.h"
#include "harvest/files/CountryOutput.h"
#include "harvest/files/HarvestJournal.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// A search order that has searches left but gives none.
class NothingToGive final : public SearchScheduler {
public:
    std::optional<QString> next() override { return std::nullopt; }
    void finished(const SearchOutcome&) override {}
    bool done() const override { return false; }
    QByteArray saveState() const override { return "nothing"; }
    bool restoreState(const QByteArray&) override { return false; }
    double coveredShare() const override { return 0; }
    QString upcoming() const override { return {}; }
    std::optional<QString> stoppedAt() const override { return std::nullopt; }
};

class NothingToGiveCountry final : public ModeCountry {
public:
    SearchScheduler& order() override { return order_; }
    Checkpoint checkpoint() const override { return {}; }
    qint32 resumeTowns(const JournalEntry&, CountryOutput&, const QString&) override { return 0; }
    QList<TownRecord> keep(const QList<TownRecord>& towns, CountryOutput&) override { return towns; }
    std::optional<QStringList> finalLines() const override { return std::nullopt; }

private:
    NothingToGive order_;
};

class NothingToGiveHarvest final : public CountryHarvest {
public:
    explicit NothingToGiveHarvest(LineFormer formLine) : CountryHarvest(std::move(formLine)) {}
    HarvestMode mode() const override { return HarvestMode::Default; }
    int connections() const override { return 1; }
    bool reuseForm() const override { return false; }
    std::unique_ptr<SearchScheduler> newScheduler() const override { return std::make_unique<NothingToGive>(); }
    std::unique_ptr<ModeCountry> newCountry() const override { return std::make_unique<NothingToGiveCountry>(); }
};

} // namespace

TEST(ResumePolicy, AResumeThatCannotBeHonouredFailsNamingTheCountryAndWhy)
{
    ScriptedSite site(OneTownEach);
    const struct {
        HarvestMode begun;
        HarvestMode resumed;
        bool damagedPart;
        bool olderJournal; // without the hash of the .part file: the records tell
        const char* says;
    } cases[] = {
        {HarvestMode::Default, HarvestMode::Complete, false, false, "begun by the default harvest"},
        {HarvestMode::Complete, HarvestMode::Default, false, false, "begun by the complete harvest"},
        {HarvestMode::Complete, HarvestMode::Complete, true, true, "does not hold the complete harvest's records"},
        {HarvestMode::Complete, HarvestMode::Complete, true, false, "does not hold what its journal recorded"},
        {HarvestMode::Default, HarvestMode::Default, true, false, "does not hold what its journal recorded"},
    };
    for (const auto& c : cases) {
        HarvestFixture f;
        f.run.setSiteAddress(site.address());
        f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
        f.run.setHarvestMode(c.begun);
        const auto stop = AtQuery(f.run, 3, [&] { f.run.Stop(); });
        ASSERT_TRUE(f.runToEnd(20000)) << c.says;
        QObject::disconnect(stop);
        ASSERT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
        QByteArray part = f.read(QStringLiteral("DE.txt.part"));
        ASSERT_GT(part.size(), 0) << c.says;
        if (c.damagedPart) {
            part = QByteArray(part.size(), '#');
            f.write(QStringLiteral("DE.txt.part"), part);
        }
        if (c.olderJournal) {
            HarvestJournal journal(f.folder.path());
            JournalEntry entry = *journal.entry(QStringLiteral("DE"));
            entry.partHash.clear();
            journal.put(entry);
        }
        const QByteArray shown = f.read(QStringLiteral("DE.txt"));

        // The user asked to continue: the run says why it cannot, and changes nothing.
        f.run.setHarvestMode(c.resumed);
        f.run.setResume(HarvestRun::Resume::Unfinished);
        ASSERT_TRUE(f.runToEnd(20000)) << c.says;
        ASSERT_EQ(f.failures.size(), 1) << c.says;
        EXPECT_TRUE(f.failures[0].contains(QStringLiteral("Cannot continue the harvest of DE")))
            << f.failures[0].toStdString();
        EXPECT_TRUE(f.failures[0].contains(QLatin1String(c.says))) << f.failures[0].toStdString();
        EXPECT_EQ(f.read(QStringLiteral("DE.txt.part")), part) << c.says;
        EXPECT_EQ(f.read(QStringLiteral("DE.txt")), shown) << c.says;
        EXPECT_EQ(f.run.Queries(), 0) << c.says;
    }
}

TEST(PauseFault, ResumeAndPauseAgainInOneTurnHoldTheWalk)
{
    ScriptedSite site(OneTownEach);
    HarvestFixture f;
    f.run.setSiteAddress(site.address());
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    AtQuery(f.run, 1, [&] { f.run.Pause(); });
    f.run.Start();
    QTest::qWait(300); // the first page has loaded and waits at its checkpoint
    ASSERT_TRUE(f.run.Paused());
    const qint64 requests = f.run.Requests();
    const qint32 searches = f.run.Queries();

    f.run.Pause(); // Resume ...
    f.run.Pause(); // ... and Pause again, before the event loop runs
    QTest::qWait(400);
    EXPECT_EQ(f.run.Requests(), requests);
    EXPECT_EQ(f.run.Queries(), searches);

    f.run.Pause();
    ASSERT_TRUE(f.waitForEnd(20000));
    EXPECT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
    EXPECT_EQ(f.run.Queries(), 26);
}

TEST(SearchOrderFault, AnOrderThatGivesNothingFailsTheRunInsteadOfWaitingForever)
{
    ScriptedSite site(OneTownEach);
    HarvestFixture f;
    f.run.setSiteAddress(site.address());
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    f.run.setHarvestMaker([](HarvestMode, int, LineFormer formLine) {
        return std::make_unique<NothingToGiveHarvest>(std::move(formLine));
    });
    ASSERT_TRUE(f.runToEnd(5000));
    ASSERT_EQ(f.failures.size(), 1);
    EXPECT_TRUE(f.failures[0].contains(QStringLiteral("Germany (DE)"))) << f.failures[0].toStdString();
    EXPECT_TRUE(f.failures[0].contains(QStringLiteral("gave none"))) << f.failures[0].toStdString();
}

TEST(RetryPause, AValueBelowZeroRetriesAtOnceInsteadOfNever)
{
    ScriptedSite site([](const std::string&, httplib::Response& res) { res.status = 500; });
    HarvestFixture f;
    f.run.setSiteAddress(site.address());
    f.run.setRetryPauseMs(-1);
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    ASSERT_TRUE(f.runToEnd(10000));
    ASSERT_EQ(f.failures.size(), 1);
    EXPECT_TRUE(f.failures[0].contains(QStringLiteral("failed 3 times"))) << f.failures[0].toStdString();
}

TEST(RunCounters, ARunThatFailsAtOnceLeavesNoNumbersOfTheRunBefore)
{
    ScriptedSite site(OneTownEach);
    HarvestFixture f;
    f.run.setSiteAddress(site.address());
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    ASSERT_TRUE(f.runToEnd(20000));
    ASSERT_EQ(f.results.rowCount(), 26);

    qint32 cities = -1, total = -1, queries = -1, done = -1;
    QObject::connect(&f.run, &HarvestRun::citiesChanged, [&](qint32 n) { cities = n; });
    QObject::connect(&f.run, &HarvestRun::totalFoundChanged, [&](qint32 n) { total = n; });
    QObject::connect(&f.run, &HarvestRun::queriesChanged, [&](qint32 n) { queries = n; });
    QObject::connect(&f.run, &HarvestRun::countriesDoneChanged, [&](qint32 n, qint32) { done = n; });
    f.write(QStringLiteral("file"), "not a folder");
    f.run.setOutputFolder(f.path(QStringLiteral("file/out/")));
    ASSERT_TRUE(f.runToEnd(20000));
    ASSERT_EQ(f.failures.size(), 1);
    EXPECT_EQ(f.results.rowCount(), 0);
    EXPECT_EQ(cities, 0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(queries, 0);
    EXPECT_EQ(done, 0);
}

TEST(RunCounters, AfterAResumeCitiesAndAllCitiesCountTheListsRows)
{
    ScriptedSite site(OneTownEach);
    for (const HarvestMode mode : {HarvestMode::Default, HarvestMode::Complete}) {
        HarvestFixture f;
        f.run.setSiteAddress(site.address());
        f.run.setHarvestMode(mode);
        f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
        const auto stop = AtQuery(f.run, 5, [&] { f.run.Stop(); });
        ASSERT_TRUE(f.runToEnd(20000));
        QObject::disconnect(stop);

        qint32 cities = -1, total = -1;
        QObject::connect(&f.run, &HarvestRun::citiesChanged, [&](qint32 n) { cities = n; });
        QObject::connect(&f.run, &HarvestRun::totalFoundChanged, [&](qint32 n) { total = n; });
        f.run.setResume(HarvestRun::Resume::OnlyUnfinished);
        ASSERT_TRUE(f.runToEnd(20000));
        ASSERT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
        const int rows = f.results.rowCount();
        EXPECT_GT(rows, 0);
        EXPECT_LT(rows, 26); // the towns before the stop are in the file, not in this run's list
        EXPECT_EQ(cities, rows) << int(mode);
        EXPECT_EQ(total, rows) << int(mode);
        EXPECT_EQ(f.run.CountryCities(), rows) << int(mode);
    }
}

TEST(ResumePolicy, ACountryWithNoTownsYetContinuesInTheOtherModeFromItsFirstSearch)
{
    ScriptedSite site(OneTownEach);
    HarvestFixture f;
    f.run.setSiteAddress(site.address());
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    f.addCountry(QStringLiteral("LI"), QStringLiteral("Liechtenstein"));
    const auto stop = AtQuery(f.run, 3, [&] { f.run.Stop(); });
    ASSERT_TRUE(f.runToEnd(20000));
    QObject::disconnect(stop);
    ASSERT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();

    // LI was listed as unfinished by the default harvest but has no towns: nothing is lost.
    f.countries.setTicked(0, false);
    f.run.setHarvestMode(HarvestMode::Complete);
    f.run.setResume(HarvestRun::Resume::Unfinished);
    ASSERT_TRUE(f.runToEnd(20000));
    EXPECT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
    EXPECT_EQ(f.read(QStringLiteral("LI.txt")).count("\r\n"), 27); // "*" and its 26 refinements
    EXPECT_EQ(f.run.CountriesDone(), 1);
}

// A site that says "cut-off" on every page leads the default harvest down to
// the longest prefix, where the country fails. Its resume, once the site
// answers truly, is spared the refinements below the first page that said
// "cut-off" and listed no town: none of them can list one.
TEST(SiteFault, AfterASiteThatAlwaysSaysCutOffTheResumeSkipsWhatCannotListATown)
{
    std::atomic<bool> alwaysCutOff{true};
    ScriptedSite site([&](const std::string& query, httplib::Response& res) {
        const QString stem = QString::fromStdString(query).remove(u'*');
        std::vector<std::string> listed;
        for (const char* name : {"Aab", "Abc", "Bcd"})
            if (QString::fromLatin1(name).startsWith(stem, Qt::CaseInsensitive))
                listed.push_back(name);
        res.set_content(ScriptedResultPage(listed, alwaysCutOff), "text/html");
    });
    HarvestFixture f;
    f.run.setSiteAddress(site.address());
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    ASSERT_TRUE(f.runToEnd(60000));
    ASSERT_EQ(f.failures.size(), 1);
    EXPECT_TRUE(f.failures[0].contains(QStringLiteral("(40 letters)"))) << f.failures[0].toStdString();

    alwaysCutOff = false;
    f.queries.clear();
    f.failures.clear();
    f.run.setResume(HarvestRun::Resume::OnlyUnfinished);
    ASSERT_TRUE(f.runToEnd(60000));
    EXPECT_EQ(f.failures, QStringList());
    // "aaa*" listed nothing: the rest of the walk, without anything below it.
    QStringList expected;
    for (const QString& stem : {QStringLiteral("aa"), QStringLiteral("a"), QString()})
        for (char16_t c = u'b'; c <= u'z'; ++c)
            expected << stem + QChar(c) + u'*';
    EXPECT_EQ(f.queries.size(), expected.size());
    EXPECT_EQ(f.queries, expected);
    const QByteArray lines = f.read(QStringLiteral("DE.txt"));
    for (const char* town : {"|Aab|", "|Abc|", "|Bcd|"})
        EXPECT_TRUE(lines.contains(town)) << town;
}

TEST(RunSettings, ATemplateOrSiteSavedDuringARunWaitsForTheNextRun)
{
    ScriptedSite site(OneTownEach);
    HarvestFixture f;
    f.run.setSiteAddress(site.address());
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    f.addCountry(QStringLiteral("FR"), QStringLiteral("France"));
    // The window's Save Changes in the middle of Germany: neither Germany's
    // remaining lines nor France may take the new template or go to the new site.
    AtQuery(f.run, 5, [&] {
        f.run.setOutputFormat(QStringLiteral("saved;%County%"));
        f.run.setSiteAddress(QStringLiteral("http://127.0.0.1:1/"));
    });
    ASSERT_TRUE(f.runToEnd(30000));
    ASSERT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
    for (const char* file : {"DE.txt", "FR.txt"}) {
        const QByteArray lines = f.read(QString::fromLatin1(file));
        EXPECT_TRUE(lines.contains("Town b")) << file;
        EXPECT_FALSE(lines.contains("saved;")) << file << ": " << lines.toStdString();
    }
    // The next run takes what was saved.
    f.run.setSiteAddress(site.address());
    ASSERT_TRUE(f.runToEnd(30000));
    EXPECT_TRUE(f.read(QStringLiteral("FR.txt")).startsWith("saved;")) << f.read(QStringLiteral("FR.txt")).toStdString();
}
