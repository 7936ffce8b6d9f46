// The map's logic without a window: projection and view maths, hit-testing,
// colouring, outline decoding and drawing into an image.
#include "app/map/MapDataFiles.h"
#include "app/map/MapViewport.h"
#include "app/map/TownColours.h"
#include "app/map/TownMapRenderer.h"
#include "app/map/TownPoints.h"
#include "app/map/WorldOutlines.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// The size is set before showWorld because the scale that shows the whole world follows from it.
// The plane is 360 by 180 degrees, so a 720 x 360 view gets 2 pixels per degree, the figure many
// expected values below rest on.
MapViewport WorldView(int width, int height)
{
    MapViewport view;
    view.setSize(QSize(width, height));
    view.showWorld();
    return view;
}

// Compares each axis on its own, so a failure names the one that is off. The failure is reported
// from in here, which is why the looping callers add a SCOPED_TRACE to tell which case was
// running.
void ExpectNear(const QPointF& actual, const QPointF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// Two squares that share the edge lon 0 from lat 0 to 10: A east of it, B west,
// B walking the shared arc backwards. Quantized: position = q * 0.5 - 10.
const char* const kTwoSquares = R"({
  "type": "Topology",
  "transform": {"scale": [0.5, 0.5], "translate": [-10, -10]},
  "objects": {"countries": {"type": "GeometryCollection", "geometries": [
    {"type": "Polygon", "id": "001", "arcs": [[0, 1]], "properties": {"name": "Eastland"}},
    {"type": "MultiPolygon", "id": 2, "arcs": [[[2, -1]]], "properties": {"name": "Westland"}},
    {"type": null, "properties": {"name": "Nowhere"}}
  ]}},
  "arcs": [
    [[20, 20], [0, 20]],
    [[20, 40], [20, 0], [0, -20], [-20, 0]],
    [[20, 20], [-20, 0], [0, 20], [20, 0]]
  ]
})";

} // namespace

// At 720 x 360 a pixel is 360 + 2 * longitude across and 180 - 2 * latitude down. London gives 360
// - 0.2556 = 359.7444 and 180 - 103.0148 = 76.9852.
TEST(MapViewport, KnownCoordinatesLandOnTheirPixels)
{
    struct Case {
        int width, height;
        double longitude, latitude;
        QPointF expected;
    } const cases[] = {
        {720, 360, 0, 0, {360, 180}},
        {720, 360, -180, 90, {0, 0}},
        {720, 360, 180, -90, {720, 360}},
        {720, 360, -0.1278, 51.5074, {359.7444, 76.9852}},   // London
        {720, 360, 151.2093, -33.8688, {662.4186, 247.7376}}, // Sydney
        // A wide view: the height limits the scale (300/180) and the world is centred.
        {800, 300, 90, 45, {400 + 90 * 300 / 180.0, 150 - 45 * 300 / 180.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2 at %3, %4").arg(c.width).arg(c.height).arg(c.longitude).arg(c.latitude).toStdString());
        const MapViewport view = WorldView(c.width, c.height);
        const QPointF at = view.geoToView(c.longitude, c.latitude);
        ExpectNear(at, c.expected);
        // The way back starts from the computed pixel, not the expected one, so this checks that
        // the two directions undo each other even where the first check fails.
        ExpectNear(UnprojectToGeo(view.toPlane(at)), QPointF(c.longitude, c.latitude));
    }
}

// The pointer has to stay over the same plane point through every step of a case, not just from
// first to last. The start at scale 8 leaves the view well inside the world, and no case goes
// below that scale, so the limits at the world's edges do not shift the anchor.
TEST(MapViewport, ZoomKeepsThePointUnderThePointer)
{
    struct Case {
        QPointF pointer;
        std::vector<double> factors;
    } const cases[] = {
        {{100, 50}, {1.25}},
        {{700, 300}, {2, 2, 2}},
        {{360, 180}, {1.5, 1 / 1.5, 3}},
        {{20, 340}, {1.25, 1.25, 1.25, 1 / 1.25}},
        {{500, 100}, {1e9}}, // clamped at the largest scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("pointer %1, %2").arg(c.pointer.x()).arg(c.pointer.y()).toStdString());
        MapViewport view = WorldView(720, 360);
        view.zoomAround(QPointF(200, 120), 4); // start off-centre, zoomed in
        for (double factor : c.factors) {
            // Taken afresh before each factor, in plane coordinates, because the same view pixel
            // stands for another place once the scale has changed.
            const QPointF anchor = view.toPlane(c.pointer);
            const double before = view.scale();
            view.zoomAround(c.pointer, factor);
            // Guards against a zoom that does nothing, which would keep the anchor in place
            // trivially. In the 1e9 case the scale must still grow from 8 up to the limit, and the
            // anchor must hold for the smaller factor really applied.
            EXPECT_NE(view.scale(), before);
            ExpectNear(view.toView(anchor), c.pointer, 1e-6);
        }
    }
}

TEST(MapViewport, ZoomAndPanStayOnTheWorld)
{
    MapViewport view = WorldView(720, 360);
    // Scale 2 already shows the whole world in 720 x 360, so it is the smallest scale allowed and
    // the factor 0.01 has no effect.
    view.zoomAround(QPointF(100, 100), 0.01);
    EXPECT_DOUBLE_EQ(view.scale(), 2);
    view.panBy(QPointF(100000, -100000)); // dragged far right and up: the view ends at the south-west corner
    // Plane y is the negated latitude and grows southwards, so the bottom left corner is the
    // south-west one. At scale 2 the view is exactly as large as the world, which leaves it no
    // room to move.
    EXPECT_EQ(view.visiblePlaneRect().bottomLeft(), WorldPlaneRect().bottomLeft());
    // Never past the poles or the date line, however far it is dragged.
    for (const QPointF drag : {QPointF(0, 100000), QPointF(0, -100000), QPointF(100000, 0), QPointF(-100000, 0)}) {
        view.panBy(drag);
        EXPECT_TRUE(WorldPlaneRect().contains(view.visiblePlaneRect())) << drag.x() << "," << drag.y();
    }
    // A view wider than the world at its scale keeps the world in its middle.
    MapViewport wide = WorldView(1000, 200);
    // The height limits the scale to 200 / 180, so the world is 400 pixels wide with 300 free on
    // either side. A drag by just that much must still be undone.
    wide.panBy(QPointF(300, 0));
    EXPECT_EQ(wide.center(), WorldPlaneRect().center());
    view.showWorld();
    view.zoomAround(QPointF(100, 100), 3);
    // Worked through: (100, 100) lies (-260, -80) from the middle of the view, and 1/2 - 1/6 = 1/3
    // puts the centre at (-86.67, -26.67). The drag adds (30, -12) / 6 = (5, -2). The result is
    // far enough from the world's edges not to be limited.
    view.panBy(QPointF(-30, 12));
    // The anchor (100, 100) stays put at scale 6; the drag moves the map with the pointer.
    ExpectNear(view.center(), (QPointF(100, 100) - QPointF(360, 180)) * (1 / 2.0 - 1 / 6.0) + QPointF(30, -12) / 6);
}

// With 200 of the 800 pixels kept clear, 600 are left for 360 degrees, so the smallest scale falls
// from 800 / 360 to 600 / 360. The world then fills x from 200 to 800 exactly, and no drag may
// move either edge.
TEST(MapViewport, TheWorldKeepsOutOfAStripKeptClear)
{
    MapViewport view = WorldView(800, 400);
    view.setKeepClear(QMarginsF(200, 0, 0, 0)); // the legend's room on the left
    view.zoomAround(QPointF(400, 200), 0.01);   // out as far as it goes: the world fills the rest
    EXPECT_DOUBLE_EQ(view.scale(), 600 / 360.0);
    for (const QPointF drag : {QPointF(0, 0), QPointF(500, 0), QPointF(-500, 0), QPointF(0, 500)}) {
        view.panBy(drag);
        EXPECT_NEAR(view.toView(WorldPlaneRect().topLeft()).x(), 200, 1e-9) << drag.x() << "," << drag.y();
        EXPECT_NEAR(view.toView(WorldPlaneRect().bottomRight()).x(), 800, 1e-9) << drag.x() << "," << drag.y();
    }
    // showWorld uses the full width although the margin is not taken back here, so the world's
    // left edge returns to x = 0.
    view.showWorld(); // the whole view again
    EXPECT_DOUBLE_EQ(view.scale(), 800 / 360.0);
    EXPECT_NEAR(view.toView(WorldPlaneRect().topLeft()).x(), 0, 1e-9);
}

TEST(MapViewport, FitShowsEveryTownInsideTheMargin)
{
    const QRectF france = QRectF(ProjectGeo(-5.1, 51.1), ProjectGeo(9.6, 41.3)).normalized();
    // A rectangle without width or height: dividing the view by its size gives no usable scale, so
    // fit has to settle on a finite one and still centre the town.
    const QRectF oneTown(ProjectGeo(2.35, 48.85), QSizeF(0, 0));
    for (const QRectF& rect : {france, oneTown}) {
        MapViewport view = WorldView(805, 376);
        view.fit(rect, 24);
        const QRectF shown = view.planeToView().mapRect(rect);
        EXPECT_GE(shown.left(), 24 - 1e-9);
        EXPECT_GE(shown.top(), 24 - 1e-9);
        EXPECT_LE(shown.right(), 805 - 24 + 1e-9);
        EXPECT_LE(shown.bottom(), 376 - 24 + 1e-9);
        ExpectNear(view.toView(rect.center()), QPointF(805 / 2.0, 376 / 2.0));
    }
    MapViewport view = WorldView(805, 376);
    view.fit(france, 24);
    // France is 9.8 degrees high here, so the height gives 328 / 9.8, about 33.5 pixels per
    // degree. Its 14.7 degrees of width then take about 492 of the 757 pixels between the margins,
    // which makes the height the tight side.
    EXPECT_NEAR(france.height() * view.scale(), 376 - 48, 1e-9); // the tight side fills the view
}

TEST(TownPoints, NearestTownWithinTheRadius)
{
    TownPoints towns;
    // The name comes with a country's first town; later towns of the same index pass an empty one,
    // and the names checked below must not be overwritten by it.
    towns.add(9.999, 45.0, 100, 0, QStringLiteral("Italy"));
    towns.add(10.002, 45.0, 200, 0, QString()); // in the next one-degree cell
    towns.add(12.0, 45.0, 300, 1, QStringLiteral("Slovenia"));
    towns.add(12.0, 45.0, 301, 1, QString()); // same place, drawn later
    struct Case {
        double longitude, latitude, radius;
        int expected;
    } const cases[] = {
        {10.0002, 45.0, 0.01, 0},
        {10.0011, 45.0, 0.01, 1},
        {11.0, 45.0, 0.5, -1},
        {12.0, 45.0, 0.1, 3},
        {-170, -80, 5, -1},
    };
    // The first query lies in the cell from 10 to 11, yet its nearest town, 0.0012 away, is in the
    // cell before; the other is 0.0018 away. So neighbouring cells must be searched too. Of two
    // towns at equal distance the later one wins, as it is drawn on top, and -1 means none within
    // the radius.
    for (const Case& c : cases)
        EXPECT_EQ(towns.nearest(ProjectGeo(c.longitude, c.latitude), c.radius), c.expected) << c.longitude;
    EXPECT_EQ(towns.countryNames(), QStringList({"Italy", "Slovenia"}));
    EXPECT_EQ(towns.countryCounts(), std::vector<int>({2, 2}));
    EXPECT_EQ(towns.planeBounds(), QRectF(QPointF(9.999, -45.0), QPointF(12.0, -45.0)));
}

TEST(TownColours, AltitudeBandsAndCountryLegend)
{
    // Each altitude is paired with another from the same band, so no colour values are written
    // down here. A band includes its lower bound: 100 goes with 299 and 3000 with 8000, while -0.5
    // and 0 must differ.
    const std::pair<double, QRgb> bands[] = {
        {-5, AltitudeColour(-1000)}, {0, AltitudeColour(99.9)}, {100, AltitudeColour(299)},
        {2999, AltitudeColour(2000)}, {3000, AltitudeColour(8000)},
    };
    for (const auto& [altitude, colour] : bands)
        EXPECT_EQ(AltitudeColour(altitude), colour) << altitude;
    EXPECT_NE(AltitudeColour(-0.5), AltitudeColour(0));
    EXPECT_NE(AltitudeColour(2999), AltitudeColour(3000));

    TownPoints towns;
    const char* names[] = {"A", "B", "C"};
    const int counts[] = {1, 3, 2};
    for (quint32 c = 0; c < 3; ++c)
        for (int k = 0; k < counts[c]; ++k)
            towns.add(0, 0, 0, c, QString::fromLatin1(names[c]));
    // The limit of 2 counts countries, not lines: the two with the most towns are listed in
    // falling order, and a third line sums up the rest.
    const QList<LegendEntry> legend = Legend(TownColouring::Country, towns, 2);
    ASSERT_EQ(legend.size(), 3);
    EXPECT_EQ(legend[0].label, "B (3)");
    EXPECT_EQ(legend[0].colour.rgb(), CountryColourOf(QStringLiteral("B"))); // no code given: by its name
    EXPECT_EQ(legend[1].label, "C (2)");
    EXPECT_EQ(legend[2].label, "and 1 more countries");
    for (quint32 c = 0; c < 20; ++c)
        EXPECT_NE(CountryColour(c), CountryColour(c + 1)) << c;

    // A country's colour follows its code, whatever came before it; codes next
    // to each other differ.
    for (const bool germanyFirst : {true, false}) {
        // Each country has one town, so a town's index equals its country's index. Their counts
        // are equal as well, so the legend keeps them in index order and the same number finds
        // Germany in both checks.
        TownPoints order;
        order.add(0, 0, 0, 0, germanyFirst ? QStringLiteral("Germany") : QStringLiteral("France"),
                  germanyFirst ? QStringLiteral("DE") : QStringLiteral("FR"));
        order.add(0, 0, 0, 1, germanyFirst ? QStringLiteral("France") : QStringLiteral("Germany"),
                  germanyFirst ? QStringLiteral("FR") : QStringLiteral("DE"));
        const quint32 germany = germanyFirst ? 0 : 1;
        EXPECT_EQ(TownColour(TownColouring::Country, order, int(germany)), CountryColourOf(QStringLiteral("DE")));
        EXPECT_EQ(Legend(TownColouring::Country, order).value(int(germany)).colour.rgb(),
                  CountryColourOf(QStringLiteral("DE")));
    }
    // DE and ED hold the same letters, so a key that merely added them up would give both
    // countries one colour.
    for (const char* pair : {"DE DF", "AD AE", "ZY ZZ", "DE ED"})
        EXPECT_NE(CountryColourOf(QString::fromLatin1(pair).left(2)), CountryColourOf(QString::fromLatin1(pair).mid(3)))
            << pair;
    EXPECT_NE(CountryColourKey(QStringLiteral("Nowhere")), CountryColourKey(QStringLiteral("Elsewhere")));

    // Counts group their thousands, as the line above the map does, whatever the locale.
    const QLocale before;
    // German would group thousands with a dot, giving 1.234. The default locale belongs to the
    // whole process, so it is put back at the end for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::German));
    for (int k = 0; k < 1234; ++k)
        towns.add(0, 0, 0, 3, QStringLiteral("D"));
    EXPECT_EQ(Legend(TownColouring::Country, towns, 1).value(0).label, "D (1,234)");
    // 1,240 is the 1,234 towns just added and the 6 from the start of the test.
    EXPECT_EQ(TownMapRenderer::LegendTitle(towns, TownColouring::Altitude), "1,240 towns by altitude");
    QLocale::setDefault(before);
}

// Quantized arcs hold a first position and then steps: arc 1 goes through (20, 40), (40, 40), (40,
// 20), (20, 20), which is (0, 10), (10, 10), (10, 0), (0, 0) in degrees. Index -1 means arc 0 read
// backwards. The point where two arcs meet must appear once in the ring. The geometry of type null
// is left out, so two countries remain.
TEST(WorldOutlines, DecodesQuantizedSharedArcs)
{
    const WorldOutlines outlines = WorldOutlines::FromTopoJson(kTwoSquares, QStringLiteral("countries"));
    ASSERT_EQ(outlines.countries().size(), 2);
    const CountryOutline& east = outlines.countries()[0];
    const CountryOutline& west = outlines.countries()[1];
    EXPECT_EQ(east.name, "Eastland");
    EXPECT_EQ(east.id, "001");
    // A numeric id is turned into text, while the text id above keeps its leading zeros.
    EXPECT_EQ(west.id, "2");
    const QList<QPolygonF> eastRings = east.path.toSubpathPolygons();
    ASSERT_EQ(eastRings.size(), 1);
    EXPECT_EQ(eastRings[0], QPolygonF({ProjectGeo(0, 0), ProjectGeo(0, 10), ProjectGeo(10, 10), ProjectGeo(10, 0),
                                       ProjectGeo(0, 0)}));
    const QList<QPolygonF> westRings = west.path.toSubpathPolygons();
    ASSERT_EQ(westRings.size(), 1);
    EXPECT_EQ(westRings[0], QPolygonF({ProjectGeo(0, 0), ProjectGeo(-10, 0), ProjectGeo(-10, 10), ProjectGeo(0, 10),
                                       ProjectGeo(0, 0)}));
    EXPECT_EQ(west.bounds, QRectF(ProjectGeo(-10, 10), ProjectGeo(0, 0)));
    // Five points for each of the two rings, with the closing point counted.
    EXPECT_EQ(outlines.pointCount(), 10);
}

TEST(WorldOutlines, RingsAcrossTheAntimeridianShowOnBothEdges)
{
    // An island from 170 E to 170 W, and a ring around the south pole; plain
    // (unquantized) positions.
    const QByteArray json = R"({"type": "Topology", "objects": {"countries": {"type": "GeometryCollection",
      "geometries": [{"type": "Polygon", "arcs": [[0]]}, {"type": "Polygon", "arcs": [[1]]}]}},
      "arcs": [[[170, -10], [-170, -10], [-170, -20], [170, -20], [170, -10]],
               [[-180, -80], [0, -70], [180, -80], [180, -90], [-180, -90], [-180, -80]]]})";
    const WorldOutlines outlines = WorldOutlines::FromTopoJson(json, QStringLiteral("countries"));
    ASSERT_EQ(outlines.countries().size(), 2);
    const QList<QPolygonF> island = outlines.countries()[0].path.toSubpathPolygons();
    // The step from 170 to -170 is read as the short way round, to 190, and a copy 360 degrees
    // further west covers the other edge. Taken as written, the ring would stretch across the
    // whole map and contain longitude 0, which the last check on the island rules out.
    ASSERT_EQ(island.size(), 2);
    EXPECT_EQ(island[0].boundingRect(), QRectF(ProjectGeo(170, -10), ProjectGeo(190, -20)));
    EXPECT_EQ(island[1].boundingRect(), QRectF(ProjectGeo(-190, -10), ProjectGeo(-170, -20)));
    EXPECT_TRUE(outlines.countries()[0].path.contains(ProjectGeo(-175, -15)));
    EXPECT_TRUE(outlines.countries()[0].path.contains(ProjectGeo(175, -15)));
    EXPECT_FALSE(outlines.countries()[0].path.contains(ProjectGeo(0, -15)));

    const QList<QPolygonF> pole = outlines.countries()[1].path.toSubpathPolygons();
    // This ring also jumps by 360 degrees, but along the pole from 180 to -180. It must stay one
    // piece over the full width and not be split or shifted as the island is.
    ASSERT_EQ(pole.size(), 1);
    EXPECT_EQ(pole[0].boundingRect(), QRectF(ProjectGeo(-180, -70), ProjectGeo(180, -90)));
}

TEST(WorldOutlines, BrokenDocumentsSayWhatIsWrong)
{
    const std::pair<QByteArray, const char*> cases[] = {
        {"{\"type\": \"Topology\", ", "not JSON"},
        {R"({"type": "FeatureCollection", "features": []})", "not a TopoJSON topology"},
        {R"({"type": "Topology", "objects": {"land": {}}, "arcs": []})", "no object \"countries\""},
        {R"({"type": "Topology", "objects": {"countries": {"type": "GeometryCollection", "geometries": [
            {"type": "Polygon", "arcs": [[3]]}]}}, "arcs": [[[0, 0], [1, 1]]]})",
         "names arc 3 of 1"},
    };
    for (const auto& [json, expected] : cases) {
        try {
            WorldOutlines::FromTopoJson(json, QStringLiteral("countries"));
            // Reached only when the decoder accepted the document, since an AppError skips it.
            // ADD_FAILURE lets the remaining cases run.
            ADD_FAILURE() << "accepted: " << expected;
        } catch (const AppError& error) {
            EXPECT_TRUE(error.description().contains(QLatin1String(expected))) << error.description().toStdString();
        }
    }
}

TEST(MapDataFiles, FirstFolderHoldingTheFileWins)
{
    QTemporaryDir first, second;
    // Opening a temporary QFile for writing creates an empty file, which is enough because the
    // search goes by presence and not by content.
    QFile(second.filePath("countries-50m.json")).open(QIODevice::WriteOnly);
    QFile(first.filePath("countries-110m.json")).open(QIODevice::WriteOnly);
    QFile(second.filePath("countries-110m.json")).open(QIODevice::WriteOnly);
    const QStringList folders{first.path(), second.path()};
    EXPECT_EQ(FindMapDataFile(folders, "countries-50m.json"), second.filePath("countries-50m.json"));
    EXPECT_EQ(FindMapDataFile(folders, "countries-110m.json"), first.filePath("countries-110m.json"));
    EXPECT_EQ(FindMapDataFile(folders, "land-110m.json"), QString());
    const QString missing = MissingOutlinesText(folders);
    EXPECT_TRUE(missing.contains("scripts/install-deps")) << missing.toStdString();
    EXPECT_TRUE(missing.contains("npm pack world-atlas@2.0.2")) << missing.toStdString();
    EXPECT_TRUE(missing.contains(first.path()));
}

TEST(TownMapRenderer, TownsAndLandWhereTheyBelong)
{
    TownMapRenderer renderer;
    // The two squares are the only land, so the places sampled below as sea are sure to be sea.
    renderer.setOutlines(
        std::make_shared<const WorldOutlines>(WorldOutlines::FromTopoJson(kTwoSquares, QStringLiteral("countries"))),
        nullptr);
    TownPoints towns;
    towns.add(-120, 40, 10, 0, QStringLiteral("Farland"));   // over the sea
    towns.add(100, -20, 2500, 1, QStringLiteral("Nearland")); // over the sea
    TownColourCache colours;
    QImage frame;
    const MapViewport view = WorldView(720, 360);
    renderer.render(frame, view, towns, colours);
    ASSERT_EQ(frame.size(), QSize(720, 360));

    // Holds frame by reference and so reads whatever was rendered last, but it places points with
    // the world view. The zoomed check at the end therefore does its own lookup.
    const auto pixel = [&](double longitude, double latitude) {
        return frame.pixel(view.geoToView(longitude, latitude).toPoint());
    };
    EXPECT_EQ(pixel(-120, 40), CountryColourOf(QStringLiteral("Farland")));
    EXPECT_EQ(pixel(100, -20), CountryColourOf(QStringLiteral("Nearland")));
    // The middle of a square is 10 pixels from its edges at scale 2, clear of any border line.
    // Land and sea are compared with each other, so a change of palette does not break the test.
    const QRgb land = pixel(5, 5);
    const QRgb sea = pixel(60, 20);
    EXPECT_NE(land, sea);
    EXPECT_EQ(pixel(-5, 5), land);

    // The same cache and image are used again, so country colours kept from the first drawing
    // would show up here.
    colours.setColouring(TownColouring::Altitude);
    renderer.render(frame, view, towns, colours);
    EXPECT_EQ(pixel(-120, 40), AltitudeColour(10));
    EXPECT_EQ(pixel(100, -20), AltitudeColour(2500));

    // Zoomed in on the squares: the western town is off the view, the land fills it.
    MapViewport near = view;
    // 20 by 10 degrees in 720 x 360 gives 36 pixels per degree, so the squares fill the view
    // exactly and (3, 3) is 108 pixels from the nearest edge.
    near.fit(QRectF(ProjectGeo(-10, 10), ProjectGeo(10, 0)), 0);
    renderer.render(frame, near, towns, colours);
    EXPECT_EQ(frame.pixel(near.geoToView(3, 3).toPoint()), land);
}

int main(int argc, char** argv)
{
    // Drawing needs a GUI application, never a display (test discovery runs it too).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin in this constructor, so the variable must be set before it; a
    // value already in the environment is kept. The object has to outlive the tests that draw.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
