// The complete harvest sends a connection's kept search page form again for the
// next search of the country: one request per search within the site's session,
// a fresh load of the search page when the answer is not a result page, and
// no replays where the site turns kept forms down. The default harvest loads the
// search page for every search.

#include "HarvestFixture.h"
#include "ScriptedSite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// What the site does with one submitted search, beside answering it.
enum class Trouble {
    None,
    SearchPageAgain, // the first answer to "b*" is the search page
    ServerError,     // ... is an HTTP 500
    NoResultTable,   // ... is a page without the town table
    BackToSearch,    // ... is a redirect to the search page
};

// A site that opens a session on its search page (a cookie) and answers a
// search only within a session, else with the search page. Its search page
// has three tables, as a result page does, the form inside the last one; with
// single-use forms each search page's form is answered once.
class SessionSite {
public:
    SessionSite(Trouble trouble, bool formOnResults = false, bool singleUseForms = false)
    {
        server.routes().Get("/selecttown.asp", [=, this](const httplib::Request& req, httplib::Response& res) {
            if (!req.has_param("Search")) {
                res.set_header("Set-Cookie", "session=open; path=/");
                res.set_content(SearchPage(), "text/html");
                return;
            }
            const std::string query = req.get_param_value("Search");
            const bool session = req.get_header_value("Cookie").find("session=open") != std::string::npos;
            const bool ticketGood = !singleUseForms || Use(req.get_param_value("Ticket"));
            if (!session || !ticketGood) {
                res.set_content(SearchPage(), "text/html");
                return;
            }
            if (query == "b*" && trouble != Trouble::None && troubled_++ == 0) {
                switch (trouble) {
                case Trouble::SearchPageAgain: res.set_content(SearchPage(), "text/html"); return;
                case Trouble::ServerError: res.status = 500; return;
                case Trouble::NoResultTable: res.set_content("<p>Please try again.</p>", "text/html"); return;
                case Trouble::BackToSearch: res.set_redirect("/selecttown.asp?CountryID=DE"); return;
                case Trouble::None: break;
                }
            }
            std::string page = query == "*" ? ScriptedResultPage("Aab", true)
                                             : ScriptedResultPage("Town " + query.substr(0, query.size() - 1), false);
            if (formOnResults)
                page.insert(page.find("</body>"), kScriptedSearchPage);
            res.set_content(page, "text/html");
        });
        server.start();
    }
    QString address() const { return QString::fromStdString(server.baseUrl()); }

private:
    bool Use(const std::string& ticket)
    {
        std::lock_guard lock(mutex_);
        return used_.insert(ticket).second;
    }

    std::string SearchPage()
    {
        const int ticket = ++tickets_;
        return "<html><body><table><tr><td><table><tr><td>Town Lookup</td></tr></table></td></tr></table>"
               "<table><tr><td><form action=\"selecttown.asp\" method=\"get\"><input type=\"text\" name=\"Search\">"
               "<input type=\"hidden\" name=\"CountryID\"><input type=\"submit\" value=\"Find\">"
               "<input type=\"hidden\" name=\"Ticket\" value=\"" + std::to_string(ticket) + "\"></form></td></tr>"
               "<tr><td>Type the start of a name and *.</td></tr></table></body></html>";
    }

    std::atomic<int> tickets_ = 0;
    std::atomic<int> troubled_ = 0;
    std::mutex mutex_;
    std::set<std::string> used_; // tickets answered
    TestHttpServer server;
};

struct Outcome {
    QByteArray file;
    qint64 searches = 0;
    qint64 requests = 0;
    QStringList failures;
};

Outcome Harvest(const SessionSite& site, HarvestMode mode, int connections)
{
    HarvestFixture f;
    f.run.setSiteAddress(site.address());
    f.run.setHarvestMode(mode);
    f.run.setConnections(connections);
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    Outcome o;
    if (!f.runToEnd(30000))
        o.failures << QStringLiteral("the run did not end");
    o.failures << f.failures;
    o.file = f.read(QStringLiteral("DE.txt"));
    o.searches = f.run.Queries();
    o.requests = f.run.Requests();
    return o;
}

} // namespace

TEST(SearchReplay, OneRequestPerSearchWithinTheSessionWhereverTheFormIs)
{
    const Outcome plain = Harvest(SessionSite(Trouble::None), HarvestMode::Complete, 1);
    ASSERT_TRUE(plain.failures.isEmpty()) << plain.failures.join('\n').toStdString();
    ASSERT_GT(plain.searches, 10);
    ASSERT_TRUE(plain.file.contains("Town z")) << plain.file.toStdString();

    for (const bool formOnResults : {false, true}) {
        for (const int connections : {1, 3}) {
            const std::string label =
                "form on results " + std::to_string(formOnResults) + ", connections " + std::to_string(connections);
            const Outcome o = Harvest(SessionSite(Trouble::None, formOnResults), HarvestMode::Complete, connections);
            EXPECT_TRUE(o.failures.isEmpty()) << label << o.failures.join('\n').toStdString();
            EXPECT_EQ(o.file.toStdString(), plain.file.toStdString()) << label;
            // One search-page load per connection that searched, the rest one request each.
            EXPECT_GE(o.requests, o.searches + 1) << label;
            EXPECT_LE(o.requests, o.searches + connections) << label;
        }
    }

    // The default harvest loads the search page before every search.
    const Outcome byDefault = Harvest(SessionSite(Trouble::None), HarvestMode::Default, 1);
    EXPECT_TRUE(byDefault.failures.isEmpty()) << byDefault.failures.join('\n').toStdString();
    EXPECT_GT(byDefault.searches, 1);
    EXPECT_EQ(byDefault.requests, 2 * byDefault.searches);
}

TEST(SearchReplay, AnAnswerThatIsNoResultPageLoadsTheSearchPageAgainAndLosesNoTown)
{
    const Outcome plain = Harvest(SessionSite(Trouble::None), HarvestMode::Complete, 1);
    ASSERT_TRUE(plain.failures.isEmpty()) << plain.failures.join('\n').toStdString();
    const struct {
        Trouble trouble;
        const char* name;
    } cases[] = {
        {Trouble::SearchPageAgain, "the search page again"},
        {Trouble::ServerError, "an error"},
        {Trouble::NoResultTable, "no result table"},
        {Trouble::BackToSearch, "a redirect to the search page"},
    };
    for (const auto& c : cases) {
        const Outcome o = Harvest(SessionSite(c.trouble), HarvestMode::Complete, 1);
        EXPECT_TRUE(o.failures.isEmpty()) << c.name << o.failures.join('\n').toStdString();
        EXPECT_EQ(o.file.toStdString(), plain.file.toStdString()) << c.name;
        EXPECT_EQ(o.searches, plain.searches) << c.name;
        // The turned-down replay, the fresh load and its submission.
        EXPECT_EQ(o.requests, plain.requests + 2) << c.name;
    }
}

TEST(SearchReplay, ASiteThatTurnsKeptFormsDownCostsAFewRequestsNotOneMorePerSearch)
{
    const Outcome plain = Harvest(SessionSite(Trouble::None), HarvestMode::Complete, 1);
    const Outcome o = Harvest(SessionSite(Trouble::None, false, true), HarvestMode::Complete, 1);
    EXPECT_TRUE(o.failures.isEmpty()) << o.failures.join('\n').toStdString();
    EXPECT_EQ(o.file.toStdString(), plain.file.toStdString());
    ASSERT_GT(o.searches, 10);
    EXPECT_LE(o.requests, 2 * o.searches + 4);
}
