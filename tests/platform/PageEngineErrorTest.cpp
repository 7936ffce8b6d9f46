// Every load ends: a dead port, an error status, a server that never answers, an
// oversized page and an unusable address each end in a clear error state in time.

#include "PageWait.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kestrine::test {
namespace {

// User and system time of the whole process, so the threads of the local test server count as
// well. Only the difference between two calls is of use.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class PageEngineErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.routes().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("<h1>Internal error</h1>", "text/html");
        });
        server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/html");
        });
        // The handler holds its answer back for at most 500 times 10 ms, about five seconds, which
        // is far beyond the time limit set in the test. The flag ends the wait early.
        server.routes().Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 500 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("too late", "text/html");
        });
        // The target is the address itself, so following it never reaches a page.
        server.routes().Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        server.routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(200000, 'x'), "text/html");
        });
        server.start();
    }
    // Lets a /silent handler that still sleeps return within about 10 ms, so that taking the
    // server down need not wait out its five seconds.
    void TearDown() override { release = true; }

    QString at(const char* path) const { return QString::fromStdString(server.baseUrl() + path); }

    // Atomic because the test writes it while a server thread reads it. It stands before the
    // server so that it is destroyed after it; a handler still running would otherwise read a dead
    // flag.
    std::atomic<bool> release{false};
    TestHttpServer server;
};

// A failed load also ends in ready state 4, the same as a finished one. Only the null document and
// error() tell them apart, so code that waits for 4 has to look at these next.
void ExpectFailedState(const PageEngine& engine)
{
    EXPECT_FALSE(engine.Busy());
    EXPECT_EQ(engine.ReadyState(), 4);
    EXPECT_TRUE(engine.Document().isNull());
}

TEST_F(PageEngineErrorTest, ClosedPortIsANetworkErrorNamingTheAddress)
{
    PageEngine engine;
    const int port = ClosedPort();
    engine.Navigate(QStringLiteral("http://127.0.0.1:%1/selecttown.asp").arg(port));
    ASSERT_TRUE(WaitForPage(engine));
    ExpectFailedState(engine);
    EXPECT_EQ(engine.error(), PageError::Network);
    EXPECT_TRUE(engine.errorText().contains(QStringLiteral("127.0.0.1"))) << engine.errorText().toStdString();
    EXPECT_TRUE(engine.errorText().contains(QString::number(port))) << engine.errorText().toStdString();
}

TEST_F(PageEngineErrorTest, ErrorStatusesEndTheLoadWithTheStatus)
{
    PageEngine engine;
    // One engine makes both loads, so the 404 also has to replace the status and text left by the
    // 500.
    for (auto [path, status] : {std::pair{"/broken", 500}, std::pair{"/missing", 404}}) {
        engine.Navigate(at(path));
        ASSERT_TRUE(WaitForPage(engine));
        ExpectFailedState(engine);
        EXPECT_EQ(engine.error(), PageError::HttpStatus);
        EXPECT_EQ(engine.httpStatus(), status);
        EXPECT_TRUE(engine.errorText().contains(QString::number(status))) << engine.errorText().toStdString();
    }
    // The text is still that of the last load, the 404, and carries the reason phrase as well as
    // the number.
    EXPECT_TRUE(engine.errorText().contains(QStringLiteral("Not Found"))) << engine.errorText().toStdString();
}

TEST_F(PageEngineErrorTest, SilentServerTimesOutWithinTheLimitWithoutSpinning)
{
    PageEngine engine;
    engine.setTimeoutMs(700);
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = CpuSeconds();
    engine.Navigate(at("/silent"));
    ASSERT_TRUE(WaitForPage(engine));
    const qint64 elapsed = clock.elapsed();
    const double cpu = CpuSeconds() - cpuBefore;
    ExpectFailedState(engine);
    EXPECT_EQ(engine.error(), PageError::Timeout);
    // With a limit of 700 ms, 600 allows for a timer that fires a little early. The upper bound
    // leaves room for a slow machine but stays below the five seconds after which the server would
    // answer by itself.
    EXPECT_GE(elapsed, 600);
    EXPECT_LT(elapsed, 3000);
    // The wait sleeps on the event loop; a spinning wait would burn the whole interval.
    EXPECT_LT(cpu, 0.35) << "CPU seconds spent waiting: " << cpu;
    EXPECT_TRUE(engine.errorText().contains(QStringLiteral("/silent"))) << engine.errorText().toStdString();
}

TEST_F(PageEngineErrorTest, OversizedPageIsStopped)
{
    PageEngine engine;
    // Half of the 200000 bytes that /big sends, so the limit is crossed for certain.
    engine.setMaxBodyBytes(100000);
    engine.Navigate(at("/big"));
    ASSERT_TRUE(WaitForPage(engine));
    ExpectFailedState(engine);
    EXPECT_EQ(engine.error(), PageError::TooLarge);
    EXPECT_FALSE(engine.errorText().isEmpty());
}

TEST_F(PageEngineErrorTest, EndlessRedirectsEndAsANetworkError)
{
    PageEngine engine;
    engine.Navigate(at("/loop"));
    ASSERT_TRUE(WaitForPage(engine));
    ExpectFailedState(engine);
    EXPECT_EQ(engine.error(), PageError::Network);
    EXPECT_TRUE(engine.errorText().contains(QStringLiteral("redirect"), Qt::CaseInsensitive))
        << engine.errorText().toStdString();
}

TEST_F(PageEngineErrorTest, UnusableAddressesFailWithoutLoading)
{
    PageEngine engine;
    // A scheme that is not loaded, a text that is no address, and nothing at all.
    for (const char* address : {"ftp://127.0.0.1/x", "not an address", ""}) {
        engine.Navigate(QString::fromLatin1(address));
        // The failure is not reported from inside Navigate: the engine is busy first and fails
        // during the wait, so callers need just one path for all errors.
        EXPECT_TRUE(engine.Busy());
        ASSERT_TRUE(WaitForPage(engine));
        ExpectFailedState(engine);
        EXPECT_EQ(engine.error(), PageError::Network) << address;
        EXPECT_FALSE(engine.errorText().isEmpty());
    }
}

TEST_F(PageEngineErrorTest, ASuccessfulLoadAfterAFailureClearsTheError)
{
    PageEngine engine;
    engine.Navigate(at("/broken"));
    ASSERT_TRUE(WaitForPage(engine));
    // The same engine still holds the HttpStatus error here. A blank page needs no server, so
    // nothing else can set or clear the error.
    engine.Navigate(QStringLiteral("about:blank"));
    ASSERT_TRUE(WaitForPage(engine));
    EXPECT_EQ(engine.error(), PageError::None);
    EXPECT_TRUE(engine.errorText().isEmpty());
    EXPECT_FALSE(engine.Document().isNull());
}

} // namespace
} // namespace kestrine::test
