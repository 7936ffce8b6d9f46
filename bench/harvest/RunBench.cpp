// Harvests countries from a site with the real harvest code and prints wall
// time, CPU time, searches, requests, CPU per search and per request, peak
// memory and, with --probe, the longest gap between two processed events
// (what a window would feel). One line: key=value pairs. --complete runs the
// complete harvest, --connections N gives it N connections.

#include "ProcessTimes.h"
#include "platform/core/CountryTypes.h"
#include "harvest/model/RunResults.h"
#include "harvest/run/HarvestMode.h"
#include "harvest/run/HarvestRun.h"
#include "platform/PageEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace kestrine;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool probe = args.removeAll(QStringLiteral("--probe")) > 0;
    const bool complete = args.removeAll(QStringLiteral("--complete")) > 0;
    int connections = kDefaultConnections;
    if (const qsizetype at = args.indexOf(QStringLiteral("--connections")); at >= 0) {
        bool ok = at + 1 < args.size();
        if (ok)
            connections = args.at(at + 1).toInt(&ok);
        if (!ok || connections < 1 || connections > kMaxConnections) {
            std::fprintf(stderr, "harvest_run_bench: --connections needs a whole number from 1 to %d\n",
                         kMaxConnections);
            return 2;
        }
        args.remove(at, 2);
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: harvest_run_bench [--probe] [--complete] [--connections N] SITE CODE...\n");
        return 2;
    }
    const QString site = args.takeFirst();

    QTemporaryDir folder;
    const CodeList countries(args);
    HarvestRun run;
    // Listed as the window lists them, so that the figures count the list too.
    ResultsModel results;
    ListRunResults(run, results);
    run.setCountryList(&countries);
    run.setSiteAddress(site);
    run.setOutputFolder(folder.path() + u'/');
    run.setHarvestMode(complete ? HarvestMode::Complete : HarvestMode::Default);
    run.setConnections(connections);

    // Probe: a 1 ms timer; the longest interval between two of its firings is
    // the longest stretch in which no event was handled.
    QElapsedTimer sinceLast;
    qint64 longestGapUs = 0;
    QTimer probeTimer;
    if (probe) {
        probeTimer.setInterval(1);
        QObject::connect(&probeTimer, &QTimer::timeout, [&] {
            longestGapUs = qMax(longestGapUs, sinceLast.nsecsElapsed() / 1000);
            sinceLast.restart();
        });
    }

    QString failure;
    QObject::connect(&run, &HarvestRun::runFailed, [&](const QString& m) { failure = m; });
    QObject::connect(&run, &HarvestRun::phaseChanged, [&](RunPhase phase) {
        if (probe && phase == RunPhase::Running && !probeTimer.isActive()) {
            sinceLast.start();
            probeTimer.start();
        }
    });

    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QObject::connect(&run, &HarvestRun::runFinished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    run.Start();
    if (run.isRunning())
        app.exec();
    const double wallS = double(wall.nsecsElapsed()) / 1e9;
    const double cpuS = CpuSeconds() - cpu0;
    probeTimer.stop();

    if (!failure.isEmpty()) {
        std::fprintf(stderr, "harvest_run_bench: %s\n", qPrintable(failure));
        return 1;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const qint64 requests = run.Requests();
    std::printf("harvest searches=%d towns=%d wall_s=%.3f cpu_s=%.3f searches_per_s=%.1f cpu_ms_per_search=%.3f "
                "peak_rss_mb=%.1f requests=%lld cpu_ms_per_request=%.3f",
                run.Queries(), run.TotalFound(), wallS, cpuS, run.Queries() / wallS, 1000 * cpuS / run.Queries(),
                double(u.ru_maxrss) / 1024, static_cast<long long>(requests),
                requests > 0 ? 1000 * cpuS / double(requests) : 0.0);
    if (probe)
        std::printf(" longest_event_gap_ms=%.2f", double(longestGapUs) / 1000);
    std::printf("\n");
    return 0;
}
