// Frame time of the town map: 150,000 towns (the gazetteer, topped up with
// shifted copies) drawn offscreen into an image of the map's size, for the
// world view and near views, with the outline image cached (towns arrive,
// colouring changes) and redrawn every frame (dragging, zooming).
// Usage: town_map_bench [gazetteer file] [outline folder]
#include "app/map/MapDataFiles.h"
#include "app/map/MapViewport.h"
#include "app/map/TownColours.h"
#include "app/map/TownMapRenderer.h"
#include "app/map/TownPoints.h"
#include "app/map/WorldOutlines.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kestrine;

namespace {

constexpr int kTowns = 150000;
constexpr int kFrames = 60;

// Reads the tab-separated gazetteer into memory first, then adds exactly kTowns points by going
// round the rows as often as needed. A file that cannot be opened ends the program; one with no
// usable row leaves towns empty.
void LoadTowns(const QString& path, TownPoints& towns)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s; run scripts/install-deps\n", qPrintable(path));
        std::exit(2);
    }
    QHash<QByteArray, quint32> countries;
    struct Town {
        double longitude, latitude, altitude;
        quint32 country;
    };
    std::vector<Town> read;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().split('\t');
        // Field 16 is the highest one read below, so shorter lines are skipped.
        if (fields.size() < 17)
            continue;
        // A code seen before keeps its number and a new one gets the next free number: the first
        // country is 0, the second 1. Inserting a known code again just stores the same number.
        const quint32 id = countries.value(fields[8], quint32(countries.size()));
        countries.insert(fields[8], id);
        read.push_back({fields[5].toDouble(), fields[4].toDouble(), fields[16].toDouble(), id});
    }
    // The check for an empty list also protects the remainder and the division below from a zero
    // divisor.
    for (int i = 0; i < kTowns && !read.empty(); ++i) {
        const Town& t = read[size_t(i) % read.size()];
        // Whole-number division counts the finished rounds: with 60,000 rows, town 130,000 is in
        // round 2 and moves by 0.1 degrees.
        const double shift = double(i / read.size()) * 0.05; // copies lie beside the originals
        towns.add(t.longitude + shift, t.latitude + shift, t.altitude, t.country, QString::number(t.country));
    }
}

// Wall time is what a person sees, but this machine is shared: the median and the
// 95th percentile of the wall times, and the CPU time of the thread, tell the
// frame's own cost apart from the waits for a core.
struct Figures {
    double medianMs, p95Ms, cpuMeanMs;
};

// Counts the calling thread alone; work a frame hands to other threads would show only in the wall
// time.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Calls frame with 0 untimed, then with 1 to kFrames. The CPU clock is read outside the loop, so
// its mean also carries the small cost of the timer and the list of times.
template <typename Frame>
Figures Measure(Frame frame)
{
    frame(0); // warm-up
    std::vector<double> wall;
    QElapsedTimer timer;
    const double cpuStart = ThreadCpuMs();
    for (int i = 1; i <= kFrames; ++i) {
        timer.start();
        frame(i);
        wall.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double cpu = (ThreadCpuMs() - cpuStart) / kFrames;
    std::sort(wall.begin(), wall.end());
    // With 60 sorted times these are indexes 30 and 57, so two frames rank above the 95th
    // percentile.
    return {wall[wall.size() / 2], wall[wall.size() * 95 / 100], cpu};
}

void Print(const char* what, const Figures& f)
{
    std::printf(" | %s median=%.2f p95=%.2f cpu=%.2f", what, f.medianMs, f.p95Ms, f.cpuMeanMs);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QGuiApplication is constructed, which picks the platform plugin; a
    // value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList folders = argc > 2 ? QStringList{QString::fromLocal8Bit(argv[2])} : MapDataFolders();
    const QString gazetteer = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                       : FindMapDataFile(MapDataFolders(), QStringLiteral("cities1000.txt"));
    TownPoints towns;
    LoadTowns(gazetteer, towns);

    QElapsedTimer loading;
    loading.start();
    TownMapRenderer renderer;
    // Gives null when the file is not found, and the line printed below then shows 0 points for
    // it.
    const auto load = [&](const char* name) -> std::shared_ptr<const WorldOutlines> {
        const QString path = FindMapDataFile(folders, QLatin1String(name));
        return path.isEmpty() ? nullptr
                              : std::make_shared<const WorldOutlines>(
                                    WorldOutlines::LoadFile(path, QStringLiteral("countries")));
    };
    auto coarse = load(kCoarseOutlinesFile);
    auto detailed = load(kDetailedOutlinesFile);
    renderer.setOutlines(coarse, detailed);
    std::printf("towns=%d outline_points coarse=%d detailed=%d outlines_load_ms=%.1f\n", towns.size(),
                coarse ? coarse->pointCount() : 0, detailed ? detailed->pointCount() : 0,
                loading.nsecsElapsed() / 1e6);

    struct View {
        const char* name;
        double west, north, east, south; // all 0 for the world
    } const views[] = {
        {"world", 0, 0, 0, 0},
        {"europe", -12, 62, 32, 35},
        {"alps", 5, 48.5, 16, 44},
    };
    for (const QSize size : {QSize(805, 376), QSize(1600, 900)}) {
        for (const View& v : views) {
            MapViewport view;
            view.setSize(size);
            // Equal west and east edges mark the world entry, the one with all zeros.
            if (v.west == v.east)
                view.showWorld();
            else
                view.fit(QRectF(ProjectGeo(v.west, v.north), ProjectGeo(v.east, v.south)), 0);
            // Fresh for each view, so the untimed first frame also takes the first filling of
            // both; the renderer is shared by all views.
            TownColourCache colours;
            QImage frame;
            // The view stays the same from frame to frame, so the outline image can be reused.
            const Figures cached = Measure([&](int) { renderer.render(frame, view, towns, colours); });
            const auto dragging = [&](TownMapRenderer::Quality quality) {
                return Measure([&](int i) {
                    // Each frame starts from the unmoved view, so the map swings between 3 to one
                    // side and 3 to the other without drifting away. The untimed frame 0 goes to
                    // the opposite side of frame 1, so the first timed frame is a new view as
                    // well.
                    MapViewport moved = view;
                    moved.panBy(QPointF(i % 2 ? 3 : -3, 1)); // a new view every frame
                    renderer.render(frame, moved, towns, colours, quality);
                });
            };
            const Figures quick = dragging(TownMapRenderer::Quality::Quick);
            const Figures smooth = dragging(TownMapRenderer::Quality::Smooth);
            QImage pointsOnly(size, QImage::Format_RGB32);
            // Bypasses render() to time the points without outlines; fetching the colours from the
            // cache is part of each frame.
            const Figures townsOnly = Measure([&](int) {
                TownMapRenderer::drawTowns(pointsOnly, view, towns, colours.colours(towns));
            });
            std::printf("size=%dx%d view=%s scale=%.1f frame_ms:", size.width(), size.height(), v.name, view.scale());
            Print("cached_outlines", cached);
            Print("drag_quick_outlines", quick);
            Print("smooth_outlines", smooth);
            Print("towns_only", townsOnly);
            std::printf("\n");
        }
    }
    return 0;
}
