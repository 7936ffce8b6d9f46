// The transfer loop on its own: several transfers at once, a transfer curl
// refuses, completions that take out, start over or destroy, and a loop
// destroyed while its transfers run.

#include "platform/CurlEventLoop.h"
#include "platform/EventPump.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace kestrine::test {
namespace {

// One easy handle and what its transfers gave.
struct Fetch {
    // The handle keeps a pointer to this object and recorder() captures it too, so a Fetch must
    // stay at its address and outlive the transfers it is used for.
    explicit Fetch(const std::string& url, long timeoutMs = 10000) { point(url, timeoutMs); }
    // Also used to aim the handle at a new address, which must happen while no loop is running it.
    // It empties the body but leaves the recorded ends, so a test that counts ends afresh clears
    // them itself.
    void point(const std::string& url, long timeoutMs)
    {
        body.clear();
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
        // curl_easy_setopt is variadic and reads a long for this option, hence the type of
        // timeoutMs.
        curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
        curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &Fetch::onBody);
        curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, this);
    }
    // Static because curl calls it through a plain function pointer and hands back the WRITEDATA
    // pointer as self. Any return value other than the number of bytes offered makes curl abort
    // the transfer.
    static size_t onBody(char* data, size_t size, size_t count, void* self)
    {
        static_cast<Fetch*>(self)->body.append(data, qsizetype(size * count));
        return size * count;
    }
    // Ends are appended, not overwritten, so a completion called twice shows up as a size of 2.
    CurlEventLoop::Done recorder()
    {
        return [this](CurlEnd end) { ends.push_back(end); };
    }
    CURL* handle() const { return easy.get(); }

    CurlEasy easy = MakeCurlEasy();
    QByteArray body;
    std::vector<CurlEnd> ends;
};

// Completions arrive through this thread's event loop, so waiting has to pump it; a plain sleep
// would hold them back. The condition is asked once more after the guard time, so an end delivered
// by the last pump still counts.
bool WaitUntil(const std::function<bool()>& done, int guardMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < guardMs)
        PumpEventsWaiting(20);
    return done();
}

// Runs the event loop for a fixed time, for checks that something does not happen: a second end,
// or an end after removal, gets the chance to show itself.
void PumpFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        PumpEventsWaiting(10);
}

class CurlEventLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.routes().Get(R"(/page/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("page " + req.matches[1].str(), "text/plain");
        });
        server.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            res.set_content("slow", "text/plain");
        });
        // Stands for a server that does not answer. It gives up after 500 waits of 10 ms, about 5
        // seconds, or as soon as release is set, so a handler cannot hold its server thread for
        // good.
        server.routes().Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 500 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("too late", "text/plain");
        });
        server.start();
    }
    // Runs before the members are destroyed, so handlers still waiting in /silent leave within
    // about 10 ms instead of delaying the end of the test.
    void TearDown() override { release = true; }
    std::string url(const std::string& path) const { return server.baseUrl() + path; }

    // Two transfers that time out together: both are over their time-out before
    // the event loop runs again, so curl reports them in one go.
    void timeOutTogether(CurlEventLoop& loop, Fetch& a, CurlEventLoop::Done doneA, Fetch& b, CurlEventLoop::Done doneB)
    {
        loop.add(a.handle(), std::move(doneA));
        loop.add(b.handle(), std::move(doneB));
        PumpFor(60); // both connect and send their requests
        // Sleeping blocks this thread, so the loop sees nothing meanwhile. With time-outs of 150
        // ms the 60 ms of pumping ends too early for either to expire, and after 460 ms in all
        // both have.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }

    // Set by the test thread and read by server threads, hence atomic. It is declared before the
    // server, so the server is destroyed first and its handlers do not outlive the flag.
    std::atomic<bool> release{false};
    TestHttpServer server;
};

TEST_F(CurlEventLoopTest, SeveralTransfersRunAtOnceAndEachEndsOnce)
{
    CurlEventLoop loop;
    Fetch slow(url("/slow"));
    Fetch one(url("/page/1"));
    Fetch two(url("/page/2"));
    Fetch refused("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
    std::vector<std::string> order;
    // The fetch and the order are held by reference and must outlive the loop's use of them. The
    // name is copied, because the parameter is gone when the completion runs.
    auto recordAs = [&order](Fetch& f, std::string name) {
        return [&f, &order, name](CurlEnd end) {
            f.ends.push_back(end);
            order.push_back(name);
        };
    };
    loop.add(slow.handle(), recordAs(slow, "slow"));
    loop.add(one.handle(), recordAs(one, "one"));
    loop.add(two.handle(), recordAs(two, "two"));
    loop.add(refused.handle(), recordAs(refused, "refused"));
    // The transfer to the closed port counts as well, until its end has been delivered.
    EXPECT_EQ(loop.transfers(), 4);
    ASSERT_TRUE(WaitUntil([&] { return order.size() == 4; }));
    PumpFor(100); // nothing ends twice

    for (Fetch* f : {&slow, &one, &two, &refused})
        ASSERT_EQ(f->ends.size(), 1u);
    EXPECT_EQ(one.ends[0].code, CURLE_OK);
    EXPECT_EQ(one.body, "page 1");
    EXPECT_EQ(two.body, "page 2");
    EXPECT_EQ(slow.body, "slow");
    EXPECT_EQ(refused.ends[0].code, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(order.back(), "slow"); // started first, it held nobody up
    EXPECT_EQ(loop.transfers(), 0);
}

TEST_F(CurlEventLoopTest, ATransferCurlRefusesEndsFromTheEventLoop)
{
    // curl does not let one easy handle belong to two multi handles. Keeping this one busy in
    // another loop makes a real handle that add() has to see refused.
    CurlEventLoop elsewhere;
    Fetch running(url("/silent"));
    elsewhere.add(running.handle(), running.recorder());

    CurlEventLoop loop;
    struct Case {
        const char* what;
        CURL* easy;
    };
    const Case cases[] = {{"no handle", nullptr}, {"a handle running in another loop", running.handle()}};
    for (const Case& c : cases) {
        std::vector<CurlEnd> ends;
        // The completion refers to a vector local to this pass, so its end has to arrive before
        // the pass is over.
        loop.add(c.easy, [&ends](CurlEnd end) { ends.push_back(end); });
        EXPECT_TRUE(ends.empty()) << c.what << ": never from inside add()";
        ASSERT_TRUE(WaitUntil([&] { return !ends.empty(); })) << c.what << ": the caller would wait forever";
        PumpFor(50);
        ASSERT_EQ(ends.size(), 1u) << c.what;
        // The refusal concerns the group of transfers, not the transfer itself, so it is reported
        // in groupCode, and ok() has to take that code into account.
        EXPECT_NE(ends[0].groupCode, CURLM_OK) << c.what;
        EXPECT_FALSE(ends[0].ok()) << c.what;
        EXPECT_EQ(loop.transfers(), 0) << c.what;
    }

    // Taken out before its end came, a refused transfer never ends.
    bool ended = false;
    loop.add(running.handle(), [&ended](CurlEnd) { ended = true; });
    // The handle is known to both loops now. Removing it here must cancel only this loop's pending
    // refusal and leave the running transfer in the other one.
    loop.remove(running.handle());
    PumpFor(100);
    EXPECT_FALSE(ended);
    EXPECT_EQ(elsewhere.transfers(), 1); // the other loop's transfer is untouched
}

TEST_F(CurlEventLoopTest, ACompletionMayTakeOutAndStartOverATransferThatEndedWithIt)
{
    CurlEventLoop loop;
    Fetch a(url("/silent"), 150);
    Fetch b(url("/silent"), 150);
    int firstEnds = 0;
    Fetch* restarted = nullptr;
    // The two completions mirror each other because the order in which curl reports the time-outs
    // is not fixed. If a comes first, it takes out b and starts it over, and the other way round.
    // self and other refer to the Fetch objects, so the returned lambda stays valid after this
    // call.
    auto endThenRestartTheOther = [&](Fetch& self, Fetch& other) {
        return [&] (CurlEnd end) {
            self.ends.push_back(end);
            ++firstEnds;
            // Reached only if the transfer that was taken out reports its first end after all;
            // firstEnds is then 2 and the check below fails.
            if (restarted)
                return;
            // The other one timed out too, and is reported after this one.
            restarted = &other;
            // The order matters: the handle leaves the loop before its options change, and only
            // then is it added again. All of this happens while the loop is still delivering the
            // first end.
            loop.remove(other.handle());
            other.point(url("/page/7"), 10000);
            loop.add(other.handle(), other.recorder());
        };
    };
    timeOutTogether(loop, a, endThenRestartTheOther(a, b), b, endThenRestartTheOther(b, a));
    ASSERT_TRUE(WaitUntil([&] { return restarted && !restarted->ends.empty(); }));
    PumpFor(100);

    EXPECT_EQ(firstEnds, 1); // the one taken out never reports its first end
    ASSERT_EQ(restarted->ends.size(), 1u);
    // The old end was a time-out. Seeing CURLE_OK shows that the stale result, already due for the
    // same handle, was dropped and not passed to the new completion.
    EXPECT_EQ(restarted->ends[0].code, CURLE_OK) << "the new transfer was given the old one's end";
    EXPECT_EQ(restarted->body, "page 7");
    EXPECT_EQ(loop.transfers(), 0);
}

TEST_F(CurlEventLoopTest, ACompletionMayDestroyTheLoop)
{
    auto loop = std::make_unique<CurlEventLoop>();
    Fetch a(url("/silent"), 150);
    Fetch b(url("/silent"), 150);
    int ends = 0;
    auto endAndDestroy = [&](Fetch& self) {
        return [&](CurlEnd end) {
            self.ends.push_back(end);
            ++ends;
            // The loop is destroyed from inside its own call. It must not touch its members once
            // the completion returns, nor go on to deliver the other time-out that is already due.
            loop.reset(); // the owner is gone, and the loop with it
        };
    };
    timeOutTogether(*loop, a, endAndDestroy(a), b, endAndDestroy(b));
    ASSERT_TRUE(WaitUntil([&] { return ends > 0; }));
    PumpFor(100);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(loop, nullptr);

    // Both handles are free for another loop.
    a.ends.clear();
    b.ends.clear();
    CurlEventLoop next;
    a.point(url("/page/1"), 10000);
    b.point(url("/page/2"), 10000);
    // A handle still attached to the destroyed loop would be refused by curl here, and ok() would
    // be false.
    next.add(a.handle(), a.recorder());
    next.add(b.handle(), b.recorder());
    ASSERT_TRUE(WaitUntil([&] { return a.ends.size() == 1 && b.ends.size() == 1; }));
    EXPECT_TRUE(a.ends[0].ok());
    EXPECT_TRUE(b.ends[0].ok());
}

TEST_F(CurlEventLoopTest, ALoopDestroyedMidTransferEndsNothingAndLetsItsHandlesGo)
{
    auto loop = std::make_unique<CurlEventLoop>();
    Fetch a(url("/silent"));
    Fetch b(url("/silent"));
    loop->add(a.handle(), a.recorder());
    loop->add(b.handle(), b.recorder());
    // Gives both requests time to get under way, so the loop is destroyed with live connections
    // and not with transfers it has yet to start.
    PumpFor(60);
    loop.reset();
    // Any timer or socket watch left over from the destroyed loop would have the chance to fire
    // here.
    PumpFor(200);
    EXPECT_TRUE(a.ends.empty());
    EXPECT_TRUE(b.ends.empty());

    CurlEventLoop next;
    a.point(url("/page/3"), 10000);
    next.add(a.handle(), a.recorder());
    ASSERT_TRUE(WaitUntil([&] { return !a.ends.empty(); }));
    EXPECT_TRUE(a.ends[0].ok());
    EXPECT_EQ(a.body, "page 3");
}

} // namespace
} // namespace kestrine::test
