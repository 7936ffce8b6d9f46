// The run with several connections, and StopNow: a failure names the search
// that failed, a pause holds every connection, a stop or StopNow ends them all
// (also from a handler of the run's own signal) and leaves a resumable
// country, and a Retry-After holds connections already waiting for their slot.

#include "HarvestFixture.h"
#include "ScriptedSite.h"

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// OneTownEach, each answer after a pause, so that searches are in flight together.
void SlowAnswer(const std::string& query, httplib::Response& res)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    OneTownEach(query, res);
}

struct Harvest {
    HarvestMode mode;
    int connections;
};

void Prepare(HarvestFixture& f, const ScriptedSite& site, Harvest setup)
{
    f.run.setSiteAddress(site.address());
    f.run.setHarvestMode(setup.mode);
    f.run.setConnections(setup.connections);
    f.addCountry(QStringLiteral("DE"), QStringLiteral("Germany"));
}

// DE.txt of a run without interruption.
QByteArray Uninterrupted(const ScriptedSite& site, Harvest setup)
{
    HarvestFixture f;
    Prepare(f, site, setup);
    return f.runToEnd(30000) && f.failures.isEmpty() ? f.read(QStringLiteral("DE.txt")) : QByteArray("<failed>");
}

// Continues the unfinished country: its file equals the uninterrupted run's.
void ExpectResumeCompletes(HarvestFixture& f, const QByteArray& expected, const std::string& label)
{
    f.failures.clear();
    f.run.setResume(HarvestRun::Resume::OnlyUnfinished);
    ASSERT_TRUE(f.runToEnd(30000)) << label;
    EXPECT_TRUE(f.failures.isEmpty()) << label << f.failures.join('\n').toStdString();
    EXPECT_EQ(f.read(QStringLiteral("DE.txt")), expected) << label;
    EXPECT_EQ(f.run.CountriesDone(), 1) << label;
}

const Harvest kSetups[] = {{HarvestMode::Default, 1}, {HarvestMode::Complete, 1}, {HarvestMode::Complete, 3}};

std::string Label(Harvest setup, const char* what)
{
    return std::string(what) + (setup.mode == HarvestMode::Complete ? ", complete, " : ", default, ")
        + std::to_string(setup.connections) + " connections";
}

} // namespace

TEST(StopNow, EndsTheRunBeforeReturningOrRightAfterTheSignalThatAskedForIt)
{
    ScriptedSite site(SlowAnswer);
    for (const Harvest setup : kSetups) {
        const QByteArray expected = Uninterrupted(site, setup);
        for (const bool fromSignal : {false, true}) {
            const std::string label = Label(setup, fromSignal ? "from a signal" : "from the event loop");
            HarvestFixture f;
            Prepare(f, site, setup);
            int finished = 0;
            QObject::connect(&f.run, &HarvestRun::runFinished, [&] { ++finished; });
            bool endedAtOnce = false;
            AtQuery(f.run, 4, [&] {
                if (fromSignal) {
                    f.run.StopNow(); // inside the run's own step: it ends once that step has returned
                    return;
                }
                QTimer::singleShot(10, [&] {
                    f.run.StopNow();
                    endedAtOnce = !f.run.isRunning();
                });
            });
            ASSERT_TRUE(f.runToEnd(30000)) << label;
            QTest::qWait(50); // nothing of the ended run follows
            if (!fromSignal) {
                EXPECT_TRUE(endedAtOnce) << label;
            }
            EXPECT_EQ(finished, 1) << label;
            EXPECT_TRUE(f.failures.isEmpty()) << label << f.failures.join('\n').toStdString();
            EXPECT_EQ(f.statuses.last(), QStringLiteral("Ready")) << label;
            EXPECT_EQ(f.run.CountriesDone(), 0) << label;
            ExpectResumeCompletes(f, expected, label);
        }
    }
}

TEST(SeveralConnections, AFailureNamesTheQueryThatFailed)
{
    ScriptedSite site([](const std::string& query, httplib::Response& res) {
        if (query == "c*") {
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the others go on meanwhile
            res.status = 500;
            return;
        }
        OneTownEach(query, res);
    });
    HarvestFixture f;
    Prepare(f, site, {HarvestMode::Complete, 3});
    ASSERT_TRUE(f.runToEnd(30000));
    ASSERT_EQ(f.failures.size(), 1);
    EXPECT_TRUE(f.failures[0].contains(QStringLiteral("query \"c*\""))) << f.failures[0].toStdString();
    EXPECT_NE(f.queries.last(), QStringLiteral("c*")); // other searches were handed out after it
}

TEST(SeveralConnections, PauseHoldsEveryConnectionAndStopEndsThemResumably)
{
    ScriptedSite site(SlowAnswer);
    const Harvest setup{HarvestMode::Complete, 3};
    const QByteArray expected = Uninterrupted(site, setup);
    HarvestFixture f;
    Prepare(f, site, setup);
    AtQuery(f.run, 6, [&] { f.run.Pause(); });
    f.run.Start();
    QTest::qWait(400); // the searches in flight come to their checkpoints
    ASSERT_TRUE(f.run.Paused());
    ASSERT_TRUE(f.run.isRunning());
    const qint64 requests = f.run.Requests();
    const qsizetype announced = f.queries.size();
    QTest::qWait(400);
    EXPECT_EQ(f.run.Requests(), requests);
    EXPECT_EQ(f.queries.size(), announced);

    f.run.Stop();
    ASSERT_TRUE(f.waitForEnd(10000));
    EXPECT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
    EXPECT_EQ(f.run.CountriesDone(), 0);
    ExpectResumeCompletes(f, expected, "paused and stopped");
}

TEST(SeveralConnections, ARetryAfterHoldsTheConnectionsWaitingForTheirSlot)
{
    using Clock = ScriptedSite::Clock;
    std::mutex mutex;
    Clock::time_point refusedAt;
    std::atomic<int> refusals = 0;
    ScriptedSite site([&](const std::string& query, httplib::Response& res) {
        if (query == "b*" && refusals++ == 0) {
            std::lock_guard lock(mutex);
            refusedAt = Clock::now();
            res.status = 503;
            res.set_header("Retry-After", "1");
            return;
        }
        OneTownEach(query, res);
    });
    HarvestFixture f;
    Prepare(f, site, {HarvestMode::Complete, 3});
    f.run.setRequestIntervalMs(150); // the connections queue for their slots
    ASSERT_TRUE(f.runToEnd(30000));
    EXPECT_TRUE(f.failures.isEmpty()) << f.failures.join('\n').toStdString();
    ASSERT_EQ(refusals.load(), 2);

    // No request of any connection arrives within the hold (with room for the
    // answer's way back and a late timer).
    std::lock_guard lock(mutex);
    int within = 0;
    for (const Clock::time_point at : site.arrivals())
        if (at > refusedAt + std::chrono::milliseconds(60) && at < refusedAt + std::chrono::milliseconds(940))
            ++within;
    EXPECT_EQ(within, 0);
}
