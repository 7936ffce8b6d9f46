// The town search against small pages served on 127.0.0.1: row rules, the last
// region, early ends, the cut-off notice, refinement order and page faults.

#include "HarvestFixture.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The order of the inputs matters: Search is element 0, CountryID element 1 and the submit button
// element 2, the index whose absence a fault test below expects to see reported.
const char* const kSearchPage =
    "<html><body><table><tr><td>banner</td></tr></table>"
    "<form action=\"selecttown.asp\" method=\"get\">"
    "<input type=\"text\" name=\"Search\"><input type=\"hidden\" name=\"CountryID\" value=\"\">"
    "<input type=\"submit\" value=\"Find\"></form></body></html>";

// A result page: two tables before the result table, whose row 0 is a header.
std::string ResultPage(const std::string& rows, const std::string& after = "")
{
    // The rows go in after the header, and the text in after follows the closed result table,
    // which is where the tests put the cut-off notice.
    return "<html><body><table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>"
           "<table><tr><th>Town</th><th>Region</th><th>Lat</th><th>Lon</th><th>Alt</th><th>TZ</th></tr>"
        + rows + "</table>" + after + "</body></html>";
}

// The number of cells is the caller's choice, since the row rules depend on it. Cells go in
// unescaped, so markup such as "Bo<br>nn" reaches the page as a real line break.
std::string Row(std::initializer_list<const char*> cells)
{
    std::string out = "<tr>";
    for (const char* c : cells)
        out += std::string("<td>") + c + "</td>";
    return out + "</tr>";
}

const std::string kNotice = "<p>cut-off after 200 towns</p>";

// Serves the search page and, per query, a result page (an empty table when
// none is given); records the queries in the order they arrive.
class TownSite {
public:
    // The results are moved in before the server starts and are not changed afterwards, so the
    // handler can look them up without the lock.
    explicit TownSite(std::map<std::string, std::string> results) : results_(std::move(results))
    {
        server.routes().Get("/selecttown.asp", [this](const httplib::Request& req, httplib::Response& res) {
            // The search page is recognised by its loc parameter and is not recorded; any other
            // request for this path counts as a search, so received() lists searches alone.
            if (req.get_param_value("loc") == "Unspecified") {
                res.set_content(searchPage, "text/html");
                return;
            }
            const std::string query = req.get_param_value("Search");
            {
                // Handlers run on the server's threads while the test reads the list from its own,
                // so both sides take the lock; it is released before the answer is built.
                std::lock_guard lock(mutex_);
                received_.push_back(QString::fromStdString(query));
            }
            auto it = results_.find(query);
            // A query without an entry gets a table with only the header row and no notice: no
            // towns and no refinement. Tests therefore list just the queries that matter to them.
            res.set_content(it != results_.end() ? it->second : ResultPage(""), "text/html");
        });
        server.start();
    }
    QStringList received()
    {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Public so that a test can replace it, which must happen before the run starts because the
    // handler reads it without a lock.
    std::string searchPage = kSearchPage;
    TestHttpServer server;

private:
    std::map<std::string, std::string> results_;
    std::mutex mutex_;
    QStringList received_;
};

// The 26 searches "a*" to "z*" in the order a run sends them when nothing is refined. Tests take
// mid(1) for "b*" to "z*", the part that follows everything under "a*".
QStringList Seeds()
{
    QStringList seeds;
    for (char c = 'a'; c <= 'z'; ++c)
        seeds << QStringLiteral("%1*").arg(QChar(c));
    return seeds;
}

} // namespace

// With six or more cells a row brings its own region in the second cell; with five it has none and
// takes the region of the row before. Aalen thus gets Baden from Aach, and Ac gets Hessen from Ab.
// The region does not carry over to the next search, so Bonn under "b*" has an empty one.
TEST(TownSearch, RowRulesAndLastRegionPerCall)
{
    TownSite site({
        {"a*", ResultPage(Row({"Aach ", " Baden", "47.5", "8.25 ", "400 m", "tz"}) // 6 cells
                          + Row({"Aalen", "48.8", "10.1", "433", "tz"})             // 5: last region
                          + Row({"Ab (alias for Cd)", "Hessen", "1", "2", "3", "tz", "x", "y"}) // 8 cells
                          + Row({"Ac", "-1", "-2", "", "tz"}))},                    // 5: Hessen
        {"b*", ResultPage(Row({"Bo<br>nn", "50,7", "7 .1", "60", "tz"}))},         // new call: no region
    });
    HarvestFixture f;
    f.run.setSiteAddress(QString::fromStdString(site.server.baseUrl()));
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    ASSERT_TRUE(f.runToEnd());

    ASSERT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
    // How the cells become fields: spaces are dropped ("8.25 " gives 8.25, "7 .1" gives 7.1), a
    // number ends at the first character that does not fit ("400 m" gives 400, "50,7" gives 50),
    // an empty altitude becomes 0, and the bracketed alias after Ab is cut off.
    EXPECT_EQ(f.read(QStringLiteral("DE.txt")),
              QByteArray("DE|Baden|Aach|47.5|8.25|400\r\n"
                         "DE|Baden|Aalen|48.8|10.1|433\r\n"
                         "DE|Hessen|Ab|1|2|3\r\n"
                         "DE|Hessen|Ac|-1|-2|0\r\n"
                         "DE||Bonn|50|7.1|60\r\n"));
    const ResultsModel& results = f.results;
    ASSERT_EQ(results.rowCount(), 5);
    // Row indexes start at 0 but the number shown starts at 1, so the fifth town has index 4 and
    // number 5.
    EXPECT_EQ(results.text(4, ResultsModel::Number), QStringLiteral("5"));
    EXPECT_EQ(results.text(4, ResultsModel::Country), QStringLiteral("Germany"));
    EXPECT_EQ(f.run.Queries(), 26);
    EXPECT_EQ(f.run.TotalFound(), 5);
    EXPECT_EQ(f.run.CountriesDone(), 1);
    EXPECT_EQ(site.received(), Seeds());
    EXPECT_EQ(f.statuses, QStringList({"Running", "Ready"}));
}

// The row "Stop" has four cells and ends the reading of its page: "One" before it is kept, "Never"
// after it is not, and the notice on the same page no longer leads to "aa*" and the rest.
TEST(TownSearch, FourCellRowEndsTheSearchWithoutScrollOrRefinement)
{
    TownSite site({
        {"a*", ResultPage(Row({"One", "R", "1", "1", "1", "tz"}) + Row({"Stop", "2", "2", "2"})
                              + Row({"Never", "R", "3", "3", "3", "tz"}),
                          kNotice)},
    });
    HarvestFixture f;
    f.run.setSiteAddress(QString::fromStdString(site.server.baseUrl()));
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    QStringList scrolledAt;
    // Notes which search was the latest announced when the scroll signal came, so the list can be
    // compared with the seeds.
    QObject::connect(&f.run, &HarvestRun::scrollToLastRow, [&] { scrolledAt << f.queries.last(); });
    ASSERT_TRUE(f.runToEnd());

    EXPECT_EQ(f.read(QStringLiteral("DE.txt")), QByteArray("DE|R|One|1|1|1\r\n"));
    EXPECT_EQ(site.received(), Seeds()); // no "aa*"
    // The list already holds a row, so every later search scrolls; "a*" does not.
    EXPECT_EQ(scrolledAt, Seeds().mid(1));
}

// The page for "a*" has the notice but no town and is still refined; the page for "b*" has a town
// and a notice with a capital C, and is not.
TEST(TownSearch, NoticeAloneRefinesAndIsCaseSensitive)
{
    TownSite site({
        {"a*", ResultPage("", kNotice)},                                       // empty table, notice
        {"b*", ResultPage(Row({"Bo", "R", "1", "1", "1", "tz"}), "<p>Cut-off after 200 towns</p>")},
    });
    HarvestFixture f;
    f.run.setSiteAddress(QString::fromStdString(site.server.baseUrl()));
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    ASSERT_TRUE(f.runToEnd());

    QStringList expected = {"a*"};
    for (char c = 'a'; c <= 'z'; ++c)
        expected << QStringLiteral("a%1*").arg(QChar(c));
    expected << Seeds().mid(1);
    EXPECT_EQ(site.received(), expected);
    // The 26 seeds plus the 26 refinements "aa*" to "az*"; refining "b*" as well would make it 78.
    EXPECT_EQ(f.run.Queries(), 52);
    EXPECT_EQ(f.read(QStringLiteral("DE.txt")), QByteArray("DE|R|Bo|1|1|1\r\n"));
}

// Both "a*" and "ab*" are cut off, so the search goes down two levels. All of "aba*" to "abz*"
// must come before "ac*", and all of "a" before "b*".
TEST(TownSearch, RefinementIsDepthFirstAndAnnouncedBeforeEachSearch)
{
    TownSite site({
        {"a*", ResultPage(Row({"A1", "R", "1", "1", "1", "tz"}), kNotice)},
        {"ab*", ResultPage(Row({"Ab1", "R", "1", "1", "1", "tz"}), kNotice)},
        {"abz*", ResultPage(Row({"Abz1", "R", "1", "1", "1", "tz"}))},
        {"ac*", ResultPage(Row({"Ac1", "R", "1", "1", "1", "tz"}))},
    });
    HarvestFixture f;
    f.run.setSiteAddress(QString::fromStdString(site.server.baseUrl()));
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    ASSERT_TRUE(f.runToEnd());

    // The order is built in the pieces the descent produces: 3 searches down to "ab*", 26 below
    // it, 24 from "ac*" to "az*", then the 25 remaining seeds, 78 in all.
    QStringList expected = {"a*", "aa*", "ab*"};
    for (char c = 'a'; c <= 'z'; ++c)
        expected << QStringLiteral("ab%1*").arg(QChar(c));
    for (char c = 'c'; c <= 'z'; ++c)
        expected << QStringLiteral("a%1*").arg(QChar(c));
    expected << Seeds().mid(1);
    EXPECT_EQ(site.received(), expected);
    EXPECT_EQ(f.queries, expected); // the query panel names each search before it runs
    // The file follows the search order, so Abz1, found one level deeper, stands before Ac1.
    EXPECT_EQ(f.read(QStringLiteral("DE.txt")),
              QByteArray("DE|R|A1|1|1|1\r\nDE|R|Ab1|1|1|1\r\nDE|R|Abz1|1|1|1\r\nDE|R|Ac1|1|1|1\r\n"));
}

TEST(TownSearch, FailingLoadIsTriedThreeTimesThenEndsTheRunWithAMessage)
{
    TownSite site({{"a*", ResultPage(Row({"Aa", "R", "1", "1", "1", "tz"}))}});
    // Counted on a server thread and read on the test's thread, hence atomic.
    std::atomic<int> cTries = 0;
    // Runs ahead of the site's own route. Handled sends the 503 as it is, so "c*" never reaches
    // the route; Unhandled passes every other request on.
    site.server.routes().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("Search") == "c*") {
            ++cTries;
            res.status = 503;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    HarvestFixture f;
    f.run.setSiteAddress(QString::fromStdString(site.server.baseUrl()));
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    f.addCountry(QStringLiteral("FR"), QStringLiteral("France"));
    // A file from an earlier harvest of the second country; finding it unchanged and without a
    // .bak copy shows that the run ended before France was begun.
    f.write(QStringLiteral("FR.txt"), "old");
    ASSERT_TRUE(f.runToEnd());

    EXPECT_EQ(cTries.load(), 3);
    ASSERT_EQ(f.failures.size(), 1);
    // The message has to name the country, the query and the HTTP status, so that a user can tell
    // which search failed and why.
    EXPECT_TRUE(f.failures[0].contains(QStringLiteral("Germany (DE)"))) << f.failures[0].toStdString();
    EXPECT_TRUE(f.failures[0].contains(QStringLiteral("\"c*\""))) << f.failures[0].toStdString();
    EXPECT_TRUE(f.failures[0].contains(QStringLiteral("503"))) << f.failures[0].toStdString();
    ASSERT_TRUE(f.run.lastFailure());
    EXPECT_EQ(f.run.lastFailure()->query, QStringLiteral("c*"));
    // The lines written before stay; the next country is not touched; the run is idle.
    EXPECT_EQ(f.read(QStringLiteral("DE.txt.part")), QByteArray("DE|R|Aa|1|1|1\r\n"));
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("DE.txt"))));
    EXPECT_EQ(f.read(QStringLiteral("FR.txt")), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("FR.txt.bak"))));
    EXPECT_EQ(f.run.CountriesDone(), 0);
    EXPECT_EQ(f.statuses.last(), QStringLiteral("Ready"));
    EXPECT_FALSE(f.run.isRunning());
    EXPECT_FALSE(f.run.isRunning());
}

// Each case takes away one thing the search relies on: the form, the CountryID field, the submit
// button at index 2, or the third table, which is the one that holds the results. A null result
// means the fault is already in the search page.
TEST(TownSearch, PageWithoutWhatTheSearchNeedsEndsTheRunAtOnce)
{
    const struct {
        const char* searchPage;
        const char* result; // page for every query
        const char* says;
    } cases[] = {
        {"<html><body>no form</body></html>", nullptr, "has no form"},
        {"<form><input name=\"Search\"><input type=\"submit\"></form>", nullptr, "no field \"CountryID\""},
        {"<form><input name=\"Search\"><input name=\"CountryID\"></form>", nullptr, "no element at index 2"},
        {kSearchPage, "<table></table><table></table>", "fewer than three tables"},
    };
    for (const auto& c : cases) {
        TownSite site({});
        site.searchPage = c.searchPage;
        if (c.result) {
            // Copied into a string that the handler captures by value, so the handler does not
            // depend on the loop's variables.
            const std::string page = c.result;
            site.server.routes().set_pre_routing_handler([page](const httplib::Request& req, httplib::Response& res) {
                // Only submitted searches get the faulty page; the search page still comes from
                // the route, so the run gets as far as reading a result.
                if (req.has_param("Search")) {
                    res.set_content(page, "text/html");
                    return httplib::Server::HandlerResponse::Handled;
                }
                return httplib::Server::HandlerResponse::Unhandled;
            });
        }
        HarvestFixture f;
        f.run.setSiteAddress(QString::fromStdString(site.server.baseUrl()));
        f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
        ASSERT_TRUE(f.runToEnd());
        ASSERT_EQ(f.failures.size(), 1) << c.says;
        EXPECT_TRUE(f.failures[0].contains(QString::fromLatin1(c.says))) << f.failures[0].toStdString();
        // A search that ended in a fault is not counted, and no finished country file is left
        // behind.
        EXPECT_EQ(f.run.Queries(), 0);
        EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("DE.txt"))));
        EXPECT_EQ(f.statuses.last(), QStringLiteral("Ready"));
    }
}

// The server holds back its answer to "b*" while Stop is delivered, so the run can only end by
// giving up a load that is still open.
TEST(TownSearch, StopDuringALoadEndsItAtOnce)
{
    TownSite site({});
    std::timed_mutex gate;
    // Locked by the test's thread before the run, so the handler for "b*" has to wait until the
    // test unlocks it.
    gate.lock();
    std::atomic<bool> held = false;
    HarvestFixture f;
    site.server.routes().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response&) {
        if (req.get_param_value("Search") == "b*") {
            held = true;
            // The handler runs on a server thread, so the call is queued and Stop runs in the
            // event loop of the thread that owns the run.
            QMetaObject::invokeMethod(&f.run, &HarvestRun::Stop, Qt::QueuedConnection);
            // Held until the run has ended (or ten seconds, so a fault cannot hang the suite).
            if (gate.try_lock_for(std::chrono::seconds(10)))
                gate.unlock();
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    f.run.setSiteAddress(QString::fromStdString(site.server.baseUrl()));
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    ASSERT_TRUE(f.runToEnd());
    const bool stillHeld = held.load();
    // Lets the waiting handler finish before the site is torn down; the test's thread took the
    // lock, so it must also release it.
    gate.unlock();

    EXPECT_TRUE(stillHeld);
    EXPECT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
    EXPECT_EQ(f.run.Queries(), 1); // "b*" never completed
    EXPECT_EQ(f.statuses, QStringList({"Running", "Stopping", "Ready"}));
    EXPECT_EQ(f.run.CountriesDone(), 0);
}

TEST(RunPanels, SecondRunRestartsAndClearResultsResetsInOrder)
{
    TownSite site({{"a*", ResultPage(Row({"Aa", "R", "1", "1", "1", "tz"}))}});
    HarvestFixture f;
    f.run.setSiteAddress(QString::fromStdString(site.server.baseUrl()));
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    ASSERT_TRUE(f.runToEnd());
    // The second run starts its counts and list afresh: one town and 26 queries, not two and 52.
    // It also keeps the first run's file as .bak, equal to the new one because the site answers
    // the same both times.
    ASSERT_TRUE(f.runToEnd()); // no Clear Data in between
    EXPECT_EQ(f.results.rowCount(), 1);
    EXPECT_EQ(f.run.TotalFound(), 1);
    EXPECT_EQ(f.run.Queries(), 26);
    EXPECT_EQ(f.read(QStringLiteral("DE.txt.bak")), f.read(QStringLiteral("DE.txt")));

    QStringList panels;
    // Makes a slot that writes a label and the signal's value as one line. The inner lambda is
    // generic because the signals carry different types; it holds panels by reference and the
    // label by value.
    auto record = [&](const char* name) {
        return [&panels, name](auto value) { panels << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(value); };
    };
    // Connected only after both runs, so the list holds nothing but the signals of ClearResults.
    // The phase is turned into its name first, since record needs a value that arg() accepts.
    QObject::connect(&f.run, &HarvestRun::phaseChanged, [&](RunPhase p) { record("Status:")(PhaseName(p)); });
    QObject::connect(&f.run, &HarvestRun::citiesChanged, record("Cities:"));
    QObject::connect(&f.run, &HarvestRun::totalFoundChanged, record("All Cities:"));
    QObject::connect(&f.run, &HarvestRun::countryChanged, record("Country:"));
    QObject::connect(&f.run, &HarvestRun::queryChanged, record("Query:"));
    QObject::connect(&f.run, &HarvestRun::queriesChanged, record("Queries:"));
    QObject::connect(&f.run, &HarvestRun::countriesDoneChanged,
                     [&](qint32 done, qint32 selected) { panels << QStringLiteral("Countries: %1/%2").arg(done).arg(selected); });
    // Lambdas connected without a context object are called directly, so every line is in panels
    // when this returns, in the order the signals were sent.
    f.run.ClearResults();

    EXPECT_EQ(panels, QStringList({"Status: Ready", "Cities: 0", "All Cities: 0", "Country: -", "Query: -",
                                   "Queries: 0", "Countries: 0/0"}));
    EXPECT_EQ(f.results.rowCount(), 0);
    EXPECT_EQ(f.run.CountriesSelected(), 0);
    EXPECT_FALSE(f.run.isRunning()); // idle: Start and Clear Data enabled
}
