#include "platform/HttpTransfer.h"
#include "support/TestHttpServer.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kestrine;
using kestrine::test::ClosedPort;
using kestrine::test::TestHttpServer;
using Outcome = TransferResult::Outcome;

namespace {

class HttpTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.routes().Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>hello</html>", "text/html");
        });
        server.routes().Get("/closing", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Connection", "close");
            res.set_content("<html>bye</html>", "text/html");
        });
        server.routes().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("server trouble", "text/plain");
        });
        server.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            res.set_content("late", "text/plain");
        });
        server.start();
        QObject::connect(&transfer, &HttpTransfer::StateChanged,
                         [this](int state) { states.push_back(state); });
    }
    std::string url(const char* path) const { return server.baseUrl() + path; }
    TransferResult get(const std::string& address) { return transfer.get(QString::fromStdString(address)); }

    TestHttpServer server;
    HttpTransfer transfer;
    std::vector<int> states;
};

TEST_F(HttpTransferTest, GoodFetchGivesBodyAndStatesInOrder)
{
    const TransferResult result = get(url("/page"));
    ASSERT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_EQ(result.body, "<html>hello</html>");
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));

    // The same order when the site closes the connection itself.
    states.clear();
    ASSERT_TRUE(get(url("/closing")).ok());
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));
}

TEST_F(HttpTransferTest, FailuresSayWhatFailedAndEndInTheErrorState)
{
    struct Case {
        std::string address;
        Outcome outcome;
        const char* reasonHolds;
    };
    const Case cases[] = {
        {url("/broken"), Outcome::HttpError, "500"},
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/page", Outcome::NetworkError,
         "Could not fetch"},
        {"notascheme://x/", Outcome::NetworkError, "notascheme"},
    };
    for (const Case& c : cases) {
        states.clear();
        const TransferResult result = get(c.address);
        EXPECT_EQ(result.outcome, c.outcome) << c.address;
        EXPECT_TRUE(result.body.isEmpty()) << c.address;
        EXPECT_TRUE(result.reason.contains(QString::fromStdString(c.address))) << result.reason.toStdString();
        EXPECT_TRUE(result.reason.contains(c.reasonHolds)) << result.reason.toStdString();
        ASSERT_FALSE(states.empty()) << c.address;
        EXPECT_EQ(states.back(), 11) << c.address;
    }
}

TEST_F(HttpTransferTest, SlowSiteEndsAtTheTimeOut)
{
    transfer.setTimeoutMs(300);
    const TransferResult result = get(url("/slow"));
    EXPECT_EQ(result.outcome, Outcome::TimedOut);
    EXPECT_TRUE(result.reason.contains("0.3 seconds")) << result.reason.toStdString();
    EXPECT_EQ(states.back(), 11);
}

TEST_F(HttpTransferTest, EventsAreHandledWhileWaitingAndStatesArriveOnTheCallersThread)
{
    // A timer of the caller's thread fires during the wait (the window would repaint);
    // it also tries a second transfer, which is refused, and then cancels the first.
    const std::thread::id caller = std::this_thread::get_id();
    bool statesOnCaller = true;
    QObject::connect(&transfer, &HttpTransfer::StateChanged,
                     [&](int) { statesOnCaller &= std::this_thread::get_id() == caller; });
    TransferResult nested;
    bool ticked = false;
    QTimer::singleShot(200, [&] {
        ticked = true;
        nested = get(url("/page"));
        transfer.cancel();
    });
    const TransferResult result = get(url("/slow"));
    EXPECT_TRUE(ticked);
    EXPECT_EQ(nested.outcome, Outcome::Busy);
    EXPECT_EQ(result.outcome, Outcome::Cancelled);
    EXPECT_TRUE(statesOnCaller);
    EXPECT_FALSE(transfer.busy());
}

} // namespace
