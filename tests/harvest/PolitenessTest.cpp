// A site that never stops cutting off, and one that asks the run to wait.

#include "HarvestFixture.h"
#include "ScriptedSite.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The pages of ScriptedSite.h under the names these tests have always used.
const char* const kSearchPage = kScriptedSearchPage;

std::string ResultPage(const std::string& town, bool cutOff)
{
    return ScriptedResultPage(town, cutOff);
}

} // namespace

TEST(EndlessCutOff, EndsTheCountryAtTheDepthLimitNamingThePrefix)
{
    std::atomic<int> searches = 0;
    ScriptedSite site([&](const std::string& query, httplib::Response& res) {
        ++searches;
        res.set_content(ResultPage("T" + query, true), "text/html");
    });
    HarvestFixture f;
    f.run.setSiteAddress(site.address());
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    ASSERT_TRUE(f.runToEnd());

    const QString deepest(40, u'a');
    ASSERT_EQ(f.failures.size(), 1);
    EXPECT_TRUE(f.failures[0].contains(QStringLiteral("\"%1\"").arg(deepest))) << f.failures[0].toStdString();
    EXPECT_EQ(searches.load(), 40); // "a*" to the 40-letter prefix, one search each
    EXPECT_EQ(f.run.Queries(), 40);
    // The 39 pages before the last are kept for a resume; the country's file is not made.
    EXPECT_EQ(f.read(QStringLiteral("DE.txt.part")).count("\r\n"), 39);
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("DE.txt"))));
}

TEST(RetryAfter, TheRunWaitsAsLongAsTheSiteAsksAndSaysUntilWhen)
{
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::vector<Clock::time_point> bTries;
    ScriptedSite site([&](const std::string& query, httplib::Response& res) {
        if (query == "b*") {
            std::lock_guard lock(mutex);
            bTries.push_back(Clock::now());
            if (bTries.size() <= 3) { // more refusals than the retries of a failed load
                res.status = bTries.size() == 2 ? 503 : 429;
                res.set_header("Retry-After", "1");
                return;
            }
        }
        res.set_content(ResultPage("T" + query, false), "text/html");
    });
    HarvestFixture f;
    f.run.setSiteAddress(site.address());
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    QList<QDateTime> waits;
    QObject::connect(&f.run, &HarvestRun::waitingUntil, [&](const QDateTime& until) { waits << until; });
    ASSERT_TRUE(f.runToEnd());

    EXPECT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
    EXPECT_EQ(f.run.Queries(), 26);
    ASSERT_EQ(bTries.size(), 4u);
    for (size_t i = 1; i < bTries.size(); ++i)
        EXPECT_GE(bTries[i] - bTries[i - 1], std::chrono::milliseconds(950)) << i;
    // Each wait is announced with its end, and its end is announced too.
    ASSERT_EQ(waits.size(), 6);
    EXPECT_TRUE(waits[0].isValid() && !waits[1].isValid());
    const QStringList waiting = f.statuses.filter(QStringLiteral("WaitingForSite"));
    EXPECT_EQ(waiting.size(), 3);
    EXPECT_EQ(f.statuses.last(), QStringLiteral("Ready"));
    EXPECT_EQ(f.read(QStringLiteral("DE.txt")).count("\r\n"), 26);
}

TEST(RetryAfter, StopEndsALongWaitAtOnce)
{
    ScriptedSite site([](const std::string&, httplib::Response& res) {
        res.status = 429;
        res.set_header("Retry-After", "3600"); // bounded to five minutes, still far beyond the test's patience
    });
    HarvestFixture f;
    f.run.setSiteAddress(site.address());
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    QDateTime until;
    QObject::connect(&f.run, &HarvestRun::waitingUntil, [&](const QDateTime& t) {
        if (t.isValid() && until.isNull()) {
            until = t;
            f.run.Stop();
        }
    });
    const QDateTime started = QDateTime::currentDateTime();
    ASSERT_TRUE(f.runToEnd());

    ASSERT_TRUE(until.isValid());
    EXPECT_LE(started.secsTo(until), 5 * 60 + 1); // the wait was bounded
    EXPECT_GE(started.secsTo(until), 5 * 60 - 5);
    EXPECT_TRUE(f.failures.isEmpty());
    EXPECT_EQ(f.run.Queries(), 0);
    EXPECT_EQ(f.statuses.last(), QStringLiteral("Ready"));
}

TEST(Politeness, RequestsKeepTheLeastIntervalAndNameTheProgram)
{
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::vector<Clock::time_point> arrivals;
    std::set<std::string> agents;
    TestHttpServer server;
    server.routes().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(mutex);
        arrivals.push_back(Clock::now());
        agents.insert(req.get_header_value("User-Agent"));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.routes().Get("/selecttown.asp", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.has_param("Search") ? ResultPage("T", false) : std::string(kSearchPage), "text/html");
    });
    server.start();
    HarvestFixture f;
    f.run.setSiteAddress(QString::fromStdString(server.baseUrl()));
    f.run.setRequestIntervalMs(60);
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
    ASSERT_TRUE(f.runToEnd());

    EXPECT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
    ASSERT_EQ(arrivals.size(), 52u); // search page and result page for each seed
    // Sent 60 ms apart; a busy machine can delay any one arrival, which shortens
    // the gap after it but never the span over several requests by more than that delay.
    constexpr auto kJitter = std::chrono::milliseconds(40);
    for (size_t i = 1; i < arrivals.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_GE(arrivals[i] - arrivals[j], std::chrono::milliseconds(60) * int(i - j) - kJitter) << j << " to " << i;
    ASSERT_EQ(agents.size(), 1u);
    EXPECT_EQ(agents.begin()->rfind("Kestrine/", 0), 0u) << *agents.begin();
}
