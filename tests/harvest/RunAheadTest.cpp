// The complete harvest's idle connections work on the next country while the
// current one waits for its last searches: the site sees the next country's
// requests before the current one's last answer, yet nothing of the next
// country reaches the disk, the journal, the list or the counters until it
// begins, so a kill, a stop or a failure meanwhile loses nothing and a resume
// gives the files of an uninterrupted run.

#include "FolderFiles.h"
#include "ScriptedSite.h"
#include "harvest/files/HarvestJournal.h"
#include "harvest/run/CountryHarvest.h"
#include "harvest/model/RunResults.h"
#include "harvest/run/HarvestRun.h"

#include <QDir>
#include <QEventLoop>
#include <QMap>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const QStringList kCodes{QStringLiteral("AA"), QStringLiteral("BB"), QStringLiteral("CC")};

// AA: "*" and "z*" are cut off, every other query gives a town of its own;
// BB the same without "z*" cut off; CC: one search. Every town names its
// country. One answer can be held back until the test lets it go, and one
// can fail; the site logs every request ("AA page", "AA z*") and the held
// answer ("AA z* answered") in the order they happen.
class CountrySite {
public:
    using Clock = std::chrono::steady_clock;

    CountrySite()
    {
        server.routes().Get("/selecttown.asp", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string code = req.get_param_value("CountryID");
            const std::string query = req.has_param("Search") ? req.get_param_value("Search") : "page";
            const std::string request = code + ' ' + query;
            note(request);
            if (query == "page") {
                res.set_content(kScriptedSearchPage, "text/html");
                return;
            }
            if (request == held_) {
                std::unique_lock lock(mutex_);
                released_.wait_for(lock, std::chrono::seconds(20), [this] { return release_; });
                log_.push_back(request + " answered");
                last_ = Clock::now();
            }
            if (failing(request)) {
                res.status = 500;
                return;
            }
            const bool cutOff = query == "*" ? code != "CC" : code == "AA" && query == "z*";
            const std::string stem = query.substr(0, query.size() - 1);
            const std::string town = cutOff ? (stem.empty() ? "Aab " : "Zab ") + code : "Town " + stem + ' ' + code;
            res.set_content(ScriptedResultPage(town, cutOff), "text/html");
        });
        server.start();
    }
    ~CountrySite() { release(); }

    // Set before the run starts.
    void hold(const std::string& request) { held_ = request; }
    void fail(const std::string& request)
    {
        std::lock_guard lock(mutex_);
        failing_ = request;
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        release_ = true;
        released_.notify_all();
    }

    QString address() const { return QString::fromStdString(server.baseUrl()); }
    std::vector<std::string> log() const
    {
        std::lock_guard lock(mutex_);
        return log_;
    }
    bool seen(const std::string& entry) const
    {
        const std::vector<std::string> all = log();
        return std::find(all.begin(), all.end(), entry) != all.end();
    }
    // Requests whose text begins with `start` ("BB " for the country).
    int count(const std::string& start) const
    {
        int n = 0;
        for (const std::string& entry : log())
            n += entry.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    }
    // No request for that long.
    bool quietFor(std::chrono::milliseconds span) const
    {
        std::lock_guard lock(mutex_);
        return Clock::now() - last_ > span;
    }

    TestHttpServer server;

private:
    bool failing(const std::string& request) const
    {
        std::lock_guard lock(mutex_);
        return request == failing_;
    }
    void note(const std::string& request)
    {
        std::lock_guard lock(mutex_);
        log_.push_back(request);
        last_ = Clock::now();
    }

    std::string held_;
    std::string failing_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::vector<std::string> log_;
    Clock::time_point last_ = Clock::now();
};

struct AheadRun {
    AheadRun(const CountrySite& site, const QString& folder, int connections, const QStringList& codes = kCodes)
        : list(codes)
    {
        run = std::make_unique<HarvestRun>();
        run->setCountryList(&list);
        run->setSiteAddress(site.address());
        run->setOutputFolder(folder);
        run->setOutputFormat(QStringLiteral("%Country%|%County%|%Latitude%"));
        run->setDecimalSeparator(u'.');
        results.setDecimalSeparator(u'.');
        ListRunResults(*run, results);
        run->setRetryPauseMs(10);
        run->setHarvestMode(HarvestMode::Complete);
        run->setConnections(connections);
        QObject::connect(run.get(), &HarvestRun::runFailed, [this](const QString& m) { failures << m; });
        QObject::connect(run.get(), &HarvestRun::countryChanged, [this](const QString& c) { countries << c; });
    }

    bool waitForEnd()
    {
        QEventLoop loop;
        QObject::connect(run.get(), &HarvestRun::runFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (run->isRunning())
            loop.exec();
        return !run->isRunning();
    }

    // The towns in the results list (the "County" column).
    QStringList listed() const
    {
        QStringList towns;
        const ResultsModel& model = results;
        for (int row = 0; row < model.rowCount(); ++row)
            towns << model.index(row, ResultsModel::County).data().toString();
        return towns;
    }

    CodeList list;
    std::unique_ptr<HarvestRun> run;
    ResultsModel results;
    QStringList failures;
    QStringList countries;
};

// The folder's country files (.txt, .part, .bak) and their bytes.
QMap<QString, QByteArray> CountryFiles(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.txt*")}, QDir::Files | QDir::Hidden))
        files.insert(name, ReadFile(dir.filePath(name)));
    return files;
}

std::string Joined(const std::vector<std::string>& log)
{
    std::string all;
    for (const std::string& entry : log)
        all += entry + " / ";
    return all;
}

std::ptrdiff_t IndexOf(const std::vector<std::string>& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) - log.begin();
}

// The files of a run that cannot work ahead: one connection.
QMap<QString, QByteArray> OneConnectionFiles(const QStringList& codes = kCodes)
{
    CountrySite site;
    QTemporaryDir folder;
    AheadRun reference(site, folder.path(), 1, codes);
    reference.run->Start();
    if (!reference.waitForEnd() || !reference.failures.isEmpty())
        return {{QStringLiteral("<failed>"), reference.failures.join('\n').toUtf8()}};
    return CountryFiles(folder.path());
}

// Starts the run with AA's "z*" held and waits until BB has been searched
// ahead and the site has had no request for a while (the run has taken every
// answer). False when BB's searches never came.
bool RunUntilAheadWaits(CountrySite& site, AheadRun& harvest)
{
    harvest.run->Start();
    return QTest::qWaitFor([&] { return site.seen("AA z*") && site.count("BB ") > 0 && site.quietFor(std::chrono::milliseconds(300)); },
                           10000);
}

} // namespace

TEST(RunAhead, TheNextCountrysSearchesStartWhileTheCurrentOneWaitsYetNothingOfItIsKeptUntilItBegins)
{
    const QMap<QString, QByteArray> expected = OneConnectionFiles();
    ASSERT_EQ(expected.keys(), (QStringList{QStringLiteral("AA.txt"), QStringLiteral("BB.txt"), QStringLiteral("CC.txt")}))
        << expected.value(QStringLiteral("<failed>")).toStdString();

    enum class End { None, Killed, Stopped };
    for (const End end : {End::None, End::Killed, End::Stopped}) {
        const std::string label = "end " + std::to_string(int(end));
        CountrySite site;
        site.hold("AA z*");
        QTemporaryDir folder;
        const int connections = 3;
        AheadRun harvest(site, folder.path(), connections);
        ASSERT_TRUE(RunUntilAheadWaits(site, harvest)) << label << ": " << Joined(site.log());

        // BB was searched before AA's last answer, CC not at all: one country ahead.
        EXPECT_FALSE(site.seen("AA z* answered")) << label;
        EXPECT_EQ(site.count("CC "), 0) << label;
        // Nothing of BB in the folder, the journal, the list or the panels.
        const QMap<QString, QByteArray> files = CountryFiles(folder.path());
        for (const QString& name : files.keys())
            EXPECT_FALSE(name.startsWith(QStringLiteral("BB"))) << label << ' ' << name.toStdString();
        const std::optional<JournalEntry> entry = HarvestJournal(folder.path()).entry(QStringLiteral("BB"));
        ASSERT_TRUE(entry) << label;
        EXPECT_EQ(entry->partBytes, 0) << label;
        EXPECT_EQ(entry->searchState,
                  CountryHarvest::Make(HarvestMode::Complete, 1, {})->newScheduler()->saveState()) << label;
        EXPECT_EQ(harvest.countries, QStringList{QStringLiteral("AA")}) << label;
        const QStringList listed = harvest.listed();
        EXPECT_FALSE(listed.isEmpty()) << label;
        for (const QString& town : listed)
            EXPECT_TRUE(town.endsWith(QStringLiteral(" AA"))) << label << ' ' << town.toStdString();
        EXPECT_EQ(harvest.run->TotalFound(), listed.size()) << label;
        // Every AA search but the held one has been counted, none of BB's.
        EXPECT_EQ(harvest.run->Queries(), site.count("AA ") - site.count("AA page") - 1) << label;

        if (end == End::Killed)
            harvest.run.reset(); // no end at all, as a killed process leaves it
        else if (end == End::Stopped)
            harvest.run->Stop();
        site.release();
        if (end == End::None) {
            ASSERT_TRUE(harvest.waitForEnd()) << label;
            EXPECT_TRUE(harvest.failures.isEmpty()) << label << harvest.failures.join('\n').toStdString();
            EXPECT_EQ(harvest.countries.mid(0, 3), kCodes) << label;
            EXPECT_EQ(CountryFiles(folder.path()), expected) << label;
            // A connection keeps the search page of the current country and of
            // the one ahead: one load per country and connection at most.
            const std::vector<std::string> log = site.log();
            for (const QString& code : kCodes)
                EXPECT_LE(site.count(code.toStdString() + " page"), connections) << label << ' ' << Joined(log);
            EXPECT_EQ(harvest.run->Requests(), std::ptrdiff_t(log.size()) - 1) << label; // less the held answer
            EXPECT_LT(IndexOf(log, "AA z* answered"), IndexOf(log, "CC page")) << label;
            continue;
        }
        if (end == End::Stopped) {
            ASSERT_TRUE(harvest.waitForEnd()) << label;
            EXPECT_TRUE(harvest.failures.isEmpty()) << label << harvest.failures.join('\n').toStdString();
            EXPECT_EQ(harvest.run->CountriesDone(), 0) << label;
            for (const QString& name : CountryFiles(folder.path()).keys())
                EXPECT_TRUE(name.startsWith(QStringLiteral("AA"))) << label << ' ' << name.toStdString();
        }
        AheadRun resumed(site, folder.path(), connections);
        resumed.run->setResume(HarvestRun::Resume::OnlyUnfinished);
        resumed.run->Start();
        ASSERT_TRUE(resumed.waitForEnd()) << label;
        EXPECT_TRUE(resumed.failures.isEmpty()) << label << resumed.failures.join('\n').toStdString();
        EXPECT_EQ(resumed.run->CountriesDone(), 3) << label;
        EXPECT_EQ(CountryFiles(folder.path()), expected) << label;
    }
}

TEST(RunAhead, AFailureEndsTheRunInTheCountryItBelongsToAndTheResumeLosesNothing)
{
    const QMap<QString, QByteArray> expected = OneConnectionFiles();
    const struct {
        const char* fails;   // AA's held search, or a search of BB made ahead
        const char* failure; // where the failure says the run stopped
        int countriesDone;
    } cases[] = {
        {"AA z*", "country AA, query \"z*\"", 0},
        {"BB *", "country BB, query \"*\"", 1}, // told only once AA is complete
    };
    for (const auto& c : cases) {
        CountrySite site;
        site.hold("AA z*");
        site.fail(c.fails);
        QTemporaryDir folder;
        AheadRun harvest(site, folder.path(), 3);
        ASSERT_TRUE(RunUntilAheadWaits(site, harvest)) << c.fails << ": " << Joined(site.log());
        EXPECT_TRUE(harvest.run->isRunning()) << c.fails;
        EXPECT_TRUE(harvest.failures.isEmpty()) << c.fails;
        site.release();
        ASSERT_TRUE(harvest.waitForEnd()) << c.fails;
        ASSERT_EQ(harvest.failures.size(), 1) << c.fails;
        EXPECT_TRUE(harvest.failures[0].contains(QString::fromUtf8(c.failure))) << harvest.failures[0].toStdString();
        EXPECT_EQ(harvest.run->CountriesDone(), c.countriesDone) << c.fails;
        const QMap<QString, QByteArray> files = CountryFiles(folder.path());
        EXPECT_EQ(files.value(QStringLiteral("AA.txt"), "<none>"),
                  c.countriesDone ? expected.value(QStringLiteral("AA.txt")) : QByteArray("<none>")) << c.fails;
        EXPECT_FALSE(files.contains(QStringLiteral("BB.txt"))) << c.fails;
        EXPECT_EQ(site.count("CC "), 0) << c.fails;

        site.fail({});
        AheadRun resumed(site, folder.path(), 3);
        resumed.run->setResume(HarvestRun::Resume::OnlyUnfinished);
        resumed.run->Start();
        ASSERT_TRUE(resumed.waitForEnd()) << c.fails;
        EXPECT_TRUE(resumed.failures.isEmpty()) << c.fails << resumed.failures.join('\n').toStdString();
        EXPECT_EQ(CountryFiles(folder.path()), expected) << c.fails;
    }
}

TEST(RunAhead, ACodeTickedTwiceIsSearchedAgainOnlyInItsTurn)
{
    const QStringList codes{QStringLiteral("AA"), QStringLiteral("AA"), QStringLiteral("CC")};
    const QMap<QString, QByteArray> expected = OneConnectionFiles(codes);
    ASSERT_TRUE(expected.contains(QStringLiteral("AA.txt.bak"))) << expected.keys().join(' ').toStdString();
    CountrySite site;
    QTemporaryDir folder;
    AheadRun harvest(site, folder.path(), 3, codes);
    harvest.run->Start();
    ASSERT_TRUE(harvest.waitForEnd());
    EXPECT_TRUE(harvest.failures.isEmpty()) << harvest.failures.join('\n').toStdString();
    EXPECT_EQ(CountryFiles(folder.path()), expected);
    EXPECT_EQ(harvest.run->CountriesDone(), 3);
}
