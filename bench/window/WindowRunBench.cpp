// The window's responsiveness during a harvest: the whole window (list views,
// panels, scroll per search) runs a harvest against a town-lookup site while a
// 5 ms probe timer measures the longest gap between two processed events.
// Usage: window_run_bench [--map] <site address> <codes,...> [output folder]
// With --map the Map tab is in front during the harvest (the towns drawn as they
// arrive); compare its cpu_s with a run without.
// Run it on a real display or under xvfb-run for painting costs; offscreen works too.
#include "app/KestrineApplication.h"
#include "app/TabControl.h"
#include "app/frmMain.h"
#include "app/map/TownMap.h"
#include "countries/CountryListModel.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/model/ResultsModel.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <sys/resource.h>

using namespace kestrine;

int main(int argc, char** argv)
{
    KestrineApplication app(argc, argv);
    const bool mapOpen = argc > 1 && QByteArray(argv[1]) == "--map";
    if (mapOpen) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--map] <site address> <codes,...> [output folder]\n", argv[0]);
        return 2;
    }
    QTemporaryDir scratch;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : scratch.path();

    frmMain window;
    window.ShowWindow();
    window.txtSiteAddress->setText(QString::fromLocal8Bit(argv[1]));
    window.txtDataFolder->setText(folder);
    window.cmdSaveSettings->click();
    const QStringList codes = QString::fromLocal8Bit(argv[2]).split(QLatin1Char(','));
    CountryListModel* list = window.CountryList();
    for (int row = 0; row < list->rowCount(); ++row)
        list->setTicked(row, codes.contains(list->code(row)));
    window.SSTab1->setTab(mapOpen ? 3 : 0);
    if (mapOpen) { // opening the tab reads the outlines once; the harvest is measured
        window.mapTowns->hasOutlines();
        app.processEvents();
    }

    QElapsedTimer sinceLast;
    qint64 longestGapNs = 0;
    QTimer probe;
    probe.setInterval(5);
    std::vector<qint64> gapsNs; // every gap, for the share of long ones (a shared machine adds stray stalls)
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 gap = sinceLast.nsecsElapsed();
        longestGapNs = std::max(longestGapNs, gap);
        gapsNs.push_back(gap);
        sinceLast.restart();
    });

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer wall;
    wall.start();
    sinceLast.start();
    probe.start();
    QObject::connect(window.Run(), &HarvestRun::runFinished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.cmdStart->click();
    if (window.Run()->isRunning())
        app.exec();
    probe.stop();
    const double wallS = wall.nsecsElapsed() / 1e9;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto cpu = [](const rusage& r) {
        return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    const int queries = window.Run()->Queries();
    std::sort(gapsNs.begin(), gapsNs.end());
    const double p999Ms = gapsNs.empty() ? 0 : gapsNs[std::min(gapsNs.size() - 1, gapsNs.size() * 999 / 1000)] / 1e6;
    const auto over30 = std::count_if(gapsNs.begin(), gapsNs.end(), [](qint64 g) { return g > 30'000'000; });
    std::printf("map_tab=%s rows=%d queries=%d wall_s=%.2f cpu_s=%.2f searches_per_s=%.1f longest_event_gap_ms=%.2f "
                "p99.9_event_gap_ms=%.2f gaps_over_30ms=%ld of %zu peak_rss_mb=%.1f\n",
                mapOpen ? "open" : "closed", window.Results()->rowCount(), queries, wallS, cpu(after) - cpu(before),
                queries / wallS, longestGapNs / 1e6, p999Ms, long(over30), gapsNs.size(), after.ru_maxrss / 1024.0);
    return window.Run()->lastFailure() ? 1 : 0;
}
