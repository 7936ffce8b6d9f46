// One connection's search on its own: the engine it is given may be busy with
// a load that is not the search's.

#include "harvest/fetch/SearchFetcher.h"
#include "platform/EventPump.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// A gate that never stops and never pauses: the continuation runs inside WhenNotPaused itself, so
// nothing but the engine and the pacer can hold up the fetcher.
class OpenGate : public RunGate {
public:
    bool StopRequested() const override { return false; }
    void WhenNotPaused(std::function<void()> go) override { go(); }
};

TEST(SearchFetcher, ALoadItCancelsOnTheEngineIsNotTakenForItsOwn)
{
    // Declared before the server, whose handler reads it by reference, so it outlives that
    // handler's server.
    std::atomic<bool> release{false};
    TestHttpServer server;
    server.routes().Get("/held", [&](const httplib::Request&, httplib::Response& res) {
        // At most 500 waits of 10 ms, about five seconds, so the held request ends even if the
        // test returns early and never sets release.
        for (int i = 0; i < 500 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("late", "text/html");
    });
    server.routes().Get("/selecttown.asp", [](const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("Search")) {
            res.set_content("<form action=\"selecttown.asp\"><input name=\"Search\"><input type=\"hidden\" "
                            "name=\"CountryID\"><input type=\"submit\"></form>",
                            "text/html");
            return;
        }
        res.set_content("<table></table><table></table><table><tr><th>h</th></tr><tr><td>Aachen</td><td>NRW</td>"
                        "<td>50.7</td><td>6.1</td><td>173</td><td>tz</td></tr></table>",
                        "text/html");
    });
    server.start();

    PageEngine engine;
    engine.Navigate(QString::fromStdString(server.baseUrl() + "/held")); // someone else's load
    // Gives the foreign load time to get under way; if it were not still running at the next line,
    // the search would have nothing to cancel and the test would prove nothing.
    PumpEventsWaiting(20);
    ASSERT_TRUE(engine.Busy());

    OpenGate gate;
    RequestPacer pacer;
    std::optional<SearchResult> result;
    QString failure;
    SearchReports reports;
    reports.finished = [&](const SearchResult& r) { result = r; };
    reports.failed = [&](const SearchJob&, const QString& why) { failure = why; };
    SearchFetcher fetcher(engine, gate, pacer, reports);
    fetcher.setSiteAddress(QString::fromStdString(server.baseUrl()));
    fetcher.setRetryPauseMs(60000); // a cancelled load taken for a failed one holds the search a minute
    fetcher.start(SearchJob{QStringLiteral("DE"), QStringLiteral("a*"), 0, {}});

    QElapsedTimer clock;
    clock.start();
    // The ten-second limit lies well below the 60-second retry pause, so a search waiting for a
    // retry leaves result empty and fails the assertion after the loop.
    while (!result && failure.isEmpty() && clock.elapsed() < 10000)
        PumpEventsWaiting(20);
    // Set before the assertions, because a failing ASSERT leaves the function at once and the
    // handler would sleep on.
    release = true;
    ASSERT_TRUE(result) << "no search result; failure: " << failure.toStdString();
    ASSERT_EQ(result->rows.rows.size(), 1);
    EXPECT_EQ(result->rows.rows[0].town, QStringLiteral("Aachen"));
    EXPECT_EQ(fetcher.requests(), 2); // the search page once, the form once
}

} // namespace
