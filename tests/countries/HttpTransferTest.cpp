/*
 * Runs HttpTransfer against a local HTTP server and checks the result, the order of its states and
 * what it leaves open. The fixture registers a route for each kind of answer, starts the server
 * and records every state number its transfer reports. Most checks fetch through get(), which
 * waits for the result; the tests for cancelling and for early destruction run an event loop
 * themselves. The recorded states pile up over several fetches, so a test that fetches more than
 * once clears them in between.
 */
#include "TransferWait.h"
#include "platform/HttpTransfer.h"
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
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
        server.routes().Get("/dribble", [](const httplib::Request&, httplib::Response& res) {
            // The headers and a first piece at once, the rest far too late.
            res.set_chunked_content_provider("text/html", [](size_t offset, httplib::DataSink& sink) {
                // The offset counts the bytes already sent. The first call sees 0, sends 6 bytes
                // at once and returns true to be called again; the second sees 6, sleeps for a
                // second and returns false, which ends the provider.
                if (offset > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                sink.write("<html>", 6);
                return offset == 0;
            });
        });
        server.routes().Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'x'), "text/html");
        });
        server.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            res.set_content("late", "text/plain");
        });
        // The routes are all in place before the server starts, so none is added while its threads
        // look them up.
        server.start();
        QObject::connect(&transfer, &HttpTransfer::StateChanged,
                         [this](int state) { states.push_back(state); });
    }
    std::string url(const char* path) const { return server.baseUrl() + path; }
    TransferResult get(const std::string& address) { return test::GetAndWait(transfer, QString::fromStdString(address)); }

    // Declared before the transfer and therefore destroyed after it, so the server outlives its
    // client.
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
    // The step from 10 to 12 is intended: 11 is the state in which failed fetches end.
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
        // The server does send a text with its 500 answer, but a failed result must not hand it on
        // as a body.
        EXPECT_TRUE(result.body.isEmpty()) << c.address;
        EXPECT_TRUE(result.reason.contains(QString::fromStdString(c.address))) << result.reason.toStdString();
        EXPECT_TRUE(result.reason.contains(c.reasonHolds)) << result.reason.toStdString();
        ASSERT_FALSE(states.empty()) << c.address;
        EXPECT_EQ(states.back(), 11) << c.address;
    }
}

TEST_F(HttpTransferTest, TimeOutsAndOversizedPagesSayWhatHappened)
{
    struct Case {
        const char* path;
        Outcome outcome;
        const char* says;
    };
    const Case cases[] = {
        {"/slow", Outcome::TimedOut, "sent no answer within 0.3 seconds"},
        {"/dribble", Outcome::TimedOut, "began to answer"},
        {"/huge", Outcome::TooLarge, "larger than"},
    };
    // Both slow routes sleep for 1000 ms, well past this limit, which the message gives as 0.3
    // seconds. The huge page has 5000 bytes against a limit of 1000.
    transfer.setTimeoutMs(300);
    transfer.setMaxBodyBytes(1000);
    for (const Case& c : cases) {
        states.clear();
        const TransferResult result = get(url(c.path));
        EXPECT_EQ(result.outcome, c.outcome) << c.path;
        EXPECT_TRUE(result.reason.contains(c.says)) << result.reason.toStdString();
        // The server was reached in all three cases, so the message must not claim that it did not
        // answer.
        EXPECT_FALSE(result.reason.contains("did not answer")) << result.reason.toStdString();
        EXPECT_TRUE(result.body.isEmpty()) << c.path;
        ASSERT_FALSE(states.empty()) << c.path;
        EXPECT_EQ(states.back(), 11) << c.path;
    }
}

TEST_F(HttpTransferTest, GetReturnsAtOnceASecondGetIsRefusedAndCancelEndsTheFirst)
{
    std::vector<Outcome> outcomes;
    QEventLoop loop;
    // Connected before the first get(), so no result is missed. The loop ends at the second
    // result, as the refused call and the cancelled one each report their own.
    QObject::connect(&transfer, &HttpTransfer::finished, &loop, [&](const TransferResult& r) {
        outcomes.push_back(r.outcome);
        if (outcomes.size() == 2)
            loop.quit();
    });
    transfer.get(QString::fromStdString(url("/slow")));
    EXPECT_TRUE(transfer.busy());
    transfer.get(QString::fromStdString(url("/page")));
    // After 200 ms the first fetch is still waiting, since its route answers only after 1000 ms.
    // The refusal is therefore reported first and the cancellation second.
    QTimer::singleShot(200, &loop, [&] { transfer.cancel(); });
    // Ends the loop if a result never comes, so the test fails on the comparison below instead of
    // hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::Busy, Outcome::Cancelled}));
    EXPECT_FALSE(transfer.busy());
    EXPECT_EQ(states.back(), 11);
}

int OpenFiles()
{
    // On Linux this folder holds one link for each open descriptor. Sockets and pipes have no
    // regular file behind their links, and the System filter is what includes them.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// The count once it has held for 200 ms: the server closes its side of a
// connection on a thread of its own, a moment after the client.
int SettledOpenFiles()
{
    QElapsedTimer clock;
    clock.start();
    int count = OpenFiles();
    // heldSince is the clock time of the last change. A change seen at 150 ms moves the earliest
    // return to 350 ms, and after 5 seconds the latest count is returned even if it has not
    // settled.
    for (qint64 heldSince = 0; clock.elapsed() - heldSince < 200 && clock.elapsed() < 5000;) {
        // Lets pending work of this thread run between two counts, as it may close files too.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
        if (const int now = OpenFiles(); now != count) {
            count = now;
            heldSince = clock.elapsed();
        }
    }
    return count;
}

TEST_F(HttpTransferTest, DestroyedRightAfterItsLastStateItLeavesNothingBehind)
{
    // Warm up libcurl and the server, so that only the transfer's own files count.
    ASSERT_TRUE(get(url("/page")).ok());
    const int before = SettledOpenFiles();

    auto* owned = new HttpTransfer;
    QEventLoop loop;
    // The loop is the context object because it outlives the transfer, which is deleted inside
    // this very handler. After the delete the handler touches only the loop.
    QObject::connect(owned, &HttpTransfer::StateChanged, &loop, [&](int state) {
        if (state == int(TransferState::ResponseCompleted) || state == int(TransferState::Error)) {
            delete owned; // its finished() is still to come
            loop.quit();
        }
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    owned->get(QString::fromStdString(url("/page")));
    loop.exec();

    // A socket or pipe left behind by the deleted transfer would raise the count above the one
    // taken before.
    EXPECT_EQ(SettledOpenFiles(), before) << "files of the transfer stay open";
}

} // namespace
