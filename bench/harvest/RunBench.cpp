// Harvests countries from a site with the real harvest code and prints wall
// time, CPU time, searches, searches per second, peak memory and, with
// --probe, the longest gap between two processed events (what a window would
// feel). One line: key=value pairs.

#include "ProcessTimes.h"
#include "platform/core/CountryTypes.h"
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
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: harvest_run_bench [--probe] SITE CODE...\n");
        return 2;
    }
    const QString site = args.takeFirst();

    QTemporaryDir folder;
    const CodeList countries(args);
    HarvestRun run;
    run.setCountryList(&countries);
    run.setSiteAddress(site);
    run.setOutputFolder(folder.path() + u'/');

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
    std::printf("harvest searches=%d towns=%d wall_s=%.3f cpu_s=%.3f searches_per_s=%.1f cpu_ms_per_search=%.3f "
                "peak_rss_mb=%.1f",
                run.Queries(), run.TotalFound(), wallS, cpuS, run.Queries() / wallS, 1000 * cpuS / run.Queries(),
                double(u.ru_maxrss) / 1024);
    if (probe)
        std::printf(" longest_event_gap_ms=%.2f", double(longestGapUs) / 1000);
    std::printf("\n");
    return 0;
}
