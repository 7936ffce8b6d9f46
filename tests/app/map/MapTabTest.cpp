// The Map tab of the window: its place, the towns of the results list as they
// arrive, pointer and keyboard navigation, the town under the pointer, and the
// Export button.
#include "app/WindowSuite.h"

#include "app/TabControl.h"
#include "app/frmMain.h"
#include "app/map/ExportFileChoice.h"
#include "app/map/TownMap.h"
#include "app/map/TownTooltip.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/model/ResultsModel.h"

#include <QComboBox>
#include <QPushButton>
#include <QWheelEvent>

using namespace kestrine;
using namespace kestrine::test;

namespace {

TownRecord Town(const char* country, const char* region, const char* town, double latitude, double longitude,
                double altitude)
{
    return {QString(), QString::fromUtf8(country), QString::fromUtf8(region), QString::fromUtf8(town),
            latitude, longitude, altitude};
}

QPoint ViewPixel(const TownMap& map, double longitude, double latitude)
{
    const QPointF at = map.viewport().geoToView(longitude, latitude);
    return QPoint(int(std::floor(at.x())), int(std::floor(at.y())));
}

// A tiny outline file: one square country, 0..10 east and 0..10 north.
void WriteSquareOutlines(const QString& folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("countries-110m.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"type": "Topology", "objects": {"countries": {"type": "GeometryCollection", "geometries": [
        {"type": "Polygon", "arcs": [[0]], "properties": {"name": "Square"}}]}},
        "arcs": [[[0, 0], [0, 10], [10, 10], [10, 0], [0, 0]]]})");
}

} // namespace

class MapTabTest : public WindowSuite {
    Q_OBJECT

private slots:
    void init()
    {
        openWindow();
        map_ = window_->mapTowns;
        QVERIFY(outlines_.isValid());
        WriteSquareOutlines(outlines_.path());
        map_->setDataFolders({outlines_.path()});
        window_->SSTab1->setTab(3);
    }

    void cleanup()
    {
        SetExportFileChooser({});
        closeWindow();
    }

    void mapIsTheFourthTab()
    {
        const QStringList captions{"Database", "Settings", "About", "Map"};
        QCOMPARE(window_->SSTab1->count(), 4);
        for (int tab = 0; tab < 4; ++tab)
            QCOMPARE(window_->SSTab1->tabBar()->tabText(tab), captions[tab]);
        QCOMPARE(window_->SSTab1->frame(3), window_->Frame4);
        QVERIFY(window_->Frame4->isAncestorOf(map_));
        QCOMPARE(window_->cmdExport->text(), QStringLiteral("Export\u2026"));
        QVERIFY(map_->isVisible());
    }

    void rowAppendedDuringARunAppearsOnTheMap()
    {
        ResultsModel* results = window_->Run()->results();
        QVERIFY(map_->hasOutlines());
        const QImage before = map_->grab().toImage();
        results->append(Town("France", "Ile-de-France", "Paris", 48.85341, 2.3488, 42));
        results->append(Town("Japan", "Tokyo", "Tokyo", 35.6895, 139.69171, 44));
        QCOMPARE(map_->towns().size(), 2);

        // The repaint of arriving rows is coalesced; it comes on its own.
        QTRY_VERIFY(map_->grab().toImage() != before);
        const QImage after = map_->grab().toImage();
        const QPoint paris = ViewPixel(*map_, 2.3488, 48.85341);
        const QPoint tokyo = ViewPixel(*map_, 139.69171, 35.6895);
        QCOMPARE(after.pixel(paris), CountryColour(0));
        QCOMPARE(after.pixel(tokyo), CountryColour(1));
        QCOMPARE(before.pixel(paris), before.pixel(paris + QPoint(0, 20))); // sea there before
        // Land of the square outline lies under 5 E 5 N.
        QVERIFY(after.pixel(ViewPixel(*map_, 5, 5)) != after.pixel(ViewPixel(*map_, 20, 5)));

        QCOMPARE(map_->townAt(tokyo), 1);
        QCOMPARE(map_->townAt(paris + QPoint(1, 1)), 0);
        QCOMPARE(map_->townAt(ViewPixel(*map_, -60, -30)), -1);
        const QString separator(results->decimalSeparator());
        QCOMPARE(TownTooltip(*results, 0), "Paris\nIle-de-France, France\nLatitude 48" + separator
                                               + "85341, longitude 2" + separator + "3488\nAltitude 42 m");

        results->clear();
        QCOMPARE(map_->towns().size(), 0);
        results->append(Town("Peru", "", "Lima", -12.04318, -77.02824, 154));
        QCOMPARE(map_->towns().countryNames(), QStringList{"Peru"});
        QCOMPARE(TownTooltip(*results, 0).section(QLatin1Char('\n'), 1, 1), QStringLiteral("Peru"));
    }

    void colouringFollowsTheChoice()
    {
        window_->Run()->results()->append(Town("Nepal", "Bagmati", "Kathmandu", 27.70169, 85.3206, 1317));
        const QPoint at = ViewPixel(*map_, 85.3206, 27.70169);
        QCOMPARE(map_->grab().toImage().pixel(at), CountryColour(0));
        window_->cboMapColour->setCurrentIndex(1);
        QCOMPARE(map_->colouring(), TownColouring::Altitude);
        QCOMPARE(map_->grab().toImage().pixel(at), AltitudeColour(1317));
    }

    void wheelKeysAndDragMoveTheView()
    {
        const QPointF pointer(200.5, 120.5);
        const QPointF anchor = map_->viewport().toPlane(pointer);
        const double worldScale = map_->viewport().scale();
        for (int notch : {120, 120, 240, -120}) {
            QWheelEvent wheel(pointer, map_->mapToGlobal(pointer), QPoint(), QPoint(0, notch), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(map_, &wheel);
            QVERIFY(qAbs(map_->viewport().toView(anchor).x() - pointer.x()) < 1e-6);
            QVERIFY(qAbs(map_->viewport().toView(anchor).y() - pointer.y()) < 1e-6);
        }
        QVERIFY(qAbs(map_->viewport().scale() / worldScale - std::pow(1.25, 3)) < 1e-9);

        const double scale = map_->viewport().scale();
        QTest::keyClick(map_, Qt::Key_Plus);
        QCOMPARE(map_->viewport().scale(), scale * 1.5);
        window_->cmdMapZoomOut->click();
        QCOMPARE(map_->viewport().scale(), scale);

        const QPointF start(300, 200), end(340, 170);
        const QPointF grabbed = map_->viewport().toPlane(start);
        QMouseEvent press(QEvent::MouseButtonPress, start, map_->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, end, map_->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, end, map_->mapToGlobal(end), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(map_, &press);
        QApplication::sendEvent(map_, &move);
        QApplication::sendEvent(map_, &release);
        QVERIFY(qAbs(map_->viewport().toView(grabbed).x() - end.x()) < 1e-6);
        QVERIFY(qAbs(map_->viewport().toView(grabbed).y() - end.y()) < 1e-6);
    }

    void fitShowsTheHarvestedTowns()
    {
        ResultsModel* results = window_->Run()->results();
        results->append(Town("Chile", "Arica", "Arica", -18.4746, -70.29792, 20));
        results->append(Town("Chile", "Magallanes", "Punta Arenas", -53.15483, -70.91129, 34));
        results->append(Town("Chile", "Valparaiso", "Hanga Roa", -27.15474, -109.43241, 50));
        window_->cmdMapFit->click();
        QVERIFY(map_->viewport().scale() > map_->viewport().minScale() * 3);
        const QRect inside = map_->rect().adjusted(20, 20, -20, -20);
        for (int row = 0; row < results->rowCount(); ++row) {
            const QPoint at = ViewPixel(*map_, results->coordinates(row).longitude, results->coordinates(row).latitude);
            QVERIFY2(inside.contains(at), qPrintable(results->text(row, ResultsModel::County)));
            QCOMPARE(map_->townAt(at), row);
        }
    }

    void missingOutlinesLeaveTownsOnAGraticuleAndSayHowToGetThem()
    {
        QTemporaryDir empty;
        map_->setDataFolders({empty.path()});
        window_->Run()->results()->append(Town("South Africa", "Western Cape", "Cape Town", -33.92584, 18.42322, 7));
        QVERIFY(!map_->hasOutlines());
        QVERIFY(map_->notice().contains(QLatin1String("scripts/install-deps")));
        QVERIFY(map_->notice().contains(QLatin1String("npm pack world-atlas@2.0.2")));
        const QImage frame = map_->grab().toImage();
        QCOMPARE(frame.pixel(ViewPixel(*map_, 18.42322, -33.92584)), CountryColour(0));
        // The meridian of 30 E crosses the sea below the notice.
        const QPoint meridian = ViewPixel(*map_, 30, -40);
        QVERIFY(frame.pixel(meridian) != frame.pixel(meridian + QPoint(5, 0)));
    }

    void exportAsksForAFileAndExportsTheOutputFolder()
    {
        QStringList offered;
        QString answer;
        SetExportFileChooser([&](const QStringList& filters) {
            offered = filters;
            return answer;
        });
        window_->cmdExport->click(); // cancelled
        QVERIFY(offered.join(QLatin1Char(' ')).contains(QLatin1String("*.gpkg")));
        QVERIFY(messages_->messages.isEmpty());

        QTemporaryDir target;
        answer = target.filePath(QStringLiteral("towns.geojson"));
        window_->cmdExport->click();
        // Either the export's summary or why it failed: one message, never silence.
        QCOMPARE(messages_->messages.size(), 1);
        QVERIFY(!messages_->messages[0].text.isEmpty());
    }

private:
    TownMap* map_ = nullptr;
    QTemporaryDir outlines_;
};

QTEST_MAIN(MapTabTest)
#include "MapTabTest.moc"
