// The Map tab of the window: its place, the towns of the results list as they
// arrive, pointer and keyboard navigation, the town under the pointer, and the
// Export button.
#include "app/WindowSuite.h"
#include "app/WindowTestSupport.h"

#include "app/TabControl.h"
#include "app/frmMain.h"
#include "app/AccessKeys.h"
#include "app/DetailsDialog.h"
#include "app/map/ExportFileChoice.h"
#include "app/map/MapTownSource.h"
#include "app/map/MapWindow.h"
#include "app/map/TownColours.h"
#include "harvest/export/GisExport.h"
#include "harvest/files/PartFiles.h"
#include "app/map/TownMapRenderer.h"
#include "harvest/files/FileTemplates.h"
#include "harvest/rules/OutputTemplate.h"
#include "app/map/TownMap.h"
#include "app/map/TownTooltip.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/model/ResultsModel.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QWheelEvent>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// A row as it comes into the results list: the code is left empty, so the country is known by its
// name alone. FileTown is the counterpart with a code and no name. Latitude comes before longitude
// here, the other way round from ViewPixel.
TownRecord Town(const char* country, const char* region, const char* town, double latitude, double longitude,
                double altitude)
{
    return {QString(), QString::fromUtf8(country), QString::fromUtf8(region), QString::fromUtf8(town),
            latitude, longitude, altitude};
}

// Gives the pixel that contains a place. It rounds down with floor because a plain cast goes
// towards zero: -0.4 would become pixel 0, inside the view, where floor gives -1, outside it.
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
    // The topology has no transform, so the arc's points are plain degrees, longitude first. The
    // ring is closed by repeating its first point at the end.
    file.write(R"({"type": "Topology", "objects": {"countries": {"type": "GeometryCollection", "geometries": [
        {"type": "Polygon", "arcs": [[0]], "properties": {"name": "Square"}}]}},
        "arcs": [[[0, 0], [0, 10], [10, 10], [10, 0], [0, 0]]]})");
}

// A row as a country file holds it: the code is set and the country name is empty, so a name seen
// later on the map must have been looked up from the code.
TownRecord FileTown(const char* code, const char* region, const char* town, double latitude, double longitude,
                    double altitude)
{
    return {QString::fromUtf8(code), QString(), QString::fromUtf8(region), QString::fromUtf8(town),
            latitude, longitude, altitude};
}

// A country file as a harvest commits it, with its template recorded.
void WriteCountryFile(const QString& folder, const char* code, const QString& lineTemplate,
                      const QList<TownRecord>& towns)
{
    QFile file(QDir(folder).filePath(QString::fromLatin1(code) + QStringLiteral(".txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The decimal sign is given as a point, whatever the locale of the machine, and lines end in
    // CR LF.
    for (const TownRecord& town : towns)
        file.write(FormOutputLine(lineTemplate, town, u'.').toUtf8() + "\r\n");
    // Closed before the template is recorded, so the towns are on disk and not still in the buffer
    // of the QFile by then.
    file.close();
    RecordCommittedTemplate(folder, QString::fromLatin1(code), lineTemplate);
}

} // namespace

// Drives the Map tab through the real main window. Each test gets a new window from init, and
// RestartWith replaces it in the middle of a test when stored settings or an output folder have to
// be read afresh. map_ points into the current window, so it has to be fetched again whenever
// window_ is replaced. Counts and texts that change at once are compared directly; repaints, file
// reading and exports finish later and are waited for with the QTRY macros.
class MapTabTest : public WindowSuite {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, and again for each data row. The outlines are
    // pointed at a folder of the test's own, so the pictures do not depend on which map data the
    // machine has. The tab is chosen last, because the tests need the map visible and laid out.
    void init()
    {
        openWindow();
        map_ = window_->mapTowns;
        QVERIFY(outlines_.isValid());
        WriteSquareOutlines(outlines_.path());
        map_->setDataFolders({outlines_.path()});
        window_->SSTab1->setTab(3);
    }

    // Runs after a failed test too. The choosers set by the tests capture local variables by
    // reference, so the chooser is taken out here before anything could call it with those
    // variables gone.
    void cleanup()
    {
        SetExportFileChooser({});
        closeWindow();
    }

    // Tabs are counted from 0, so the fourth is index 3, the number the other tests use to show
    // the map.
    void mapIsTheFourthTab()
    {
        const QStringList captions{"Database", "Settings", "About", "Map"};
        QCOMPARE(window_->SSTab1->count(), 4);
        for (int tab = 0; tab < 4; ++tab)
            QCOMPARE(window_->SSTab1->tabBar()->tabText(tab), captions[tab]);
        QCOMPARE(window_->SSTab1->frame(3), window_->Frame4);
        QVERIFY(window_->Frame4->isAncestorOf(map_));
        QCOMPARE(Caption(window_->cmdExport), QStringLiteral("Export\u2026"));
        QVERIFY(map_->isVisible());
    }

    void rowAppendedDuringARunAppearsOnTheMap()
    {
        ResultsModel* results = window_->Results();
        // The outlines have to be there before the first picture; otherwise their arrival could
        // account for the difference that is meant to come from the towns.
        QVERIFY(map_->hasOutlines());
        const QImage before = map_->grab().toImage();
        results->append(Town("France", "Ile-de-France", "Paris", 48.85341, 2.3488, 42));
        results->append(Town("Japan", "Tokyo", "Tokyo", 35.6895, 139.69171, 44));
        // The towns are counted without waiting: the map takes in the rows during append, and only
        // the painting is put off.
        QCOMPARE(map_->towns().size(), 2);

        // The repaint of arriving rows is coalesced; it comes on its own.
        QTRY_VERIFY(map_->grab().toImage() != before);
        const QImage after = map_->grab().toImage();
        const QPoint paris = ViewPixel(*map_, 2.3488, 48.85341);
        const QPoint tokyo = ViewPixel(*map_, 139.69171, 35.6895);
        // Countries the country file does not list are coloured by their names.
        QCOMPARE(after.pixel(paris), CountryColourOf(QStringLiteral("France")));
        QCOMPARE(after.pixel(tokyo), CountryColourOf(QStringLiteral("Japan")));
        QCOMPARE(before.pixel(paris), before.pixel(paris + QPoint(0, 20))); // sea there before
        // Land of the square outline lies under 5 E 5 N.
        QVERIFY(after.pixel(ViewPixel(*map_, 5, 5)) != after.pixel(ViewPixel(*map_, 20, 5)));

        // townAt gives the position of the town among the map's towns. With rows from the list
        // alone that is the row number: Paris 0, Tokyo 1.
        QCOMPARE(map_->townAt(tokyo), 1);
        // One pixel off in both directions still finds Paris, so the pointer need not hit the
        // exact pixel. A place far from both towns gives -1.
        QCOMPARE(map_->townAt(paris + QPoint(1, 1)), 0);
        QCOMPARE(map_->townAt(ViewPixel(*map_, -60, -30)), -1);
        // The decimal sign is taken from the model, so the expected text holds under a comma
        // locale as well as a point one.
        const QString separator(results->decimalSeparator());
        QCOMPARE(TownTooltip(*results, 0), "Paris\nIle-de-France, France\nLatitude 48" + separator
                                               + "85341, longitude 2" + separator + "3488\nAltitude 42 m");

        // Clearing has to drop the country names along with the towns. If France and Japan stayed
        // behind, the list after the next append would not be Peru alone.
        results->clear();
        QCOMPARE(map_->towns().size(), 0);
        results->append(Town("Peru", "", "Lima", -12.04318, -77.02824, 154));
        QCOMPARE(map_->towns().countryNames(), QStringList{"Peru"});
        // Section 1 is the second line of the tooltip. With an empty region it is the bare country
        // name, with no comma in front.
        QCOMPARE(TownTooltip(*results, 0).section(QLatin1Char('\n'), 1, 1), QStringLiteral("Peru"));
    }

    void colouringFollowsTheChoice()
    {
        window_->Results()->append(Town("Nepal", "Bagmati", "Kathmandu", 27.70169, 85.3206, 1317));
        const QPoint at = ViewPixel(*map_, 85.3206, 27.70169);
        // grab paints the map on the spot, so no wait is needed here, unlike for a repaint that
        // the map schedules by itself.
        QCOMPARE(map_->grab().toImage().pixel(at), CountryColourOf(QStringLiteral("Nepal")));
        // Index 1 of the box is altitude and index 0 is country, an order the other tests and the
        // saved pictures count on too.
        window_->cboMapColour->setCurrentIndex(1);
        QCOMPARE(map_->colouring(), TownColouring::Altitude);
        QCOMPARE(map_->grab().toImage().pixel(at), AltitudeColour(1317));
    }

    void wheelKeysAndDragMoveTheView()
    {
        const QPointF pointer(200.5, 120.5);
        // The place under the pointer in plane coordinates, which do not change with the zoom.
        // After each notch it must be back under the same pixel, or the map would drift while
        // zooming.
        const QPointF anchor = map_->viewport().toPlane(pointer);
        const double worldScale = map_->viewport().scale();
        // A double notch and a backward one are among them. The units add up to 360, which is
        // three notches, so the scale must have grown by 1.25 to the third power, 1.953125,
        // however the steps were split.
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
        // Keys and buttons step by 1.5, more than a wheel notch. Zooming out divides by the same
        // factor, so one step in and one out return to the starting scale.
        QCOMPARE(map_->viewport().scale(), scale * 1.5);
        window_->cmdMapZoomOut->click();
        QCOMPARE(map_->viewport().scale(), scale);

        // A drag of 40 pixels to the right and 30 up. The place grabbed at the start must lie
        // under the pointer at the end.
        const QPointF start(300, 200), end(340, 170);
        const QPointF grabbed = map_->viewport().toPlane(start);
        QMouseEvent press(QEvent::MouseButtonPress, start, map_->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // A move is not caused by a button, so the button argument is NoButton while the left one
        // is still reported as held.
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
        ResultsModel* results = window_->Results();
        results->append(Town("Chile", "Arica", "Arica", -18.4746, -70.29792, 20));
        // The three towns lie far apart: about 35 degrees from north to south, and Hanga Roa some
        // 39 degrees west of the mainland towns. The fit has to take in both directions.
        results->append(Town("Chile", "Magallanes", "Punta Arenas", -53.15483, -70.91129, 34));
        results->append(Town("Chile", "Valparaiso", "Hanga Roa", -27.15474, -109.43241, 50));
        window_->cmdMapFit->click();
        // The smallest scale serves as the measure, so the check does not depend on the size of
        // the map. Without it a fit that did nothing could pass, since a view of the whole world
        // shows the towns as well.
        QVERIFY(map_->viewport().scale() > map_->viewport().minScale() * 3);
        // Towns must keep 20 pixels from the edges, so that their marks are not cut off.
        const QRect inside = map_->rect().adjusted(20, 20, -20, -20);
        for (int row = 0; row < results->rowCount(); ++row) {
            const QPoint at = ViewPixel(*map_, results->coordinates(row).longitude, results->coordinates(row).latitude);
            QVERIFY2(inside.contains(at), qPrintable(results->text(row, ResultsModel::County)));
            // Finding each town under its own pixel also shows that the fit leaves the three far
            // enough apart to be told from one another.
            QCOMPARE(map_->townAt(at), row);
        }
    }

    void missingOutlinesLeaveTownsOnAGraticuleAndSayHowToGetThem()
    {
        QTemporaryDir empty;
        map_->setDataFolders({empty.path()});
        window_->Results()->append(Town("South Africa", "Western Cape", "Cape Town", -33.92584, 18.42322, 7));
        // init had loaded the square outlines, so this also shows that a change of folder drops
        // what was loaded before.
        QVERIFY(!map_->hasOutlines());
        // The notice has to name both ways of getting the outlines, the script and the package
        // command.
        QVERIFY(map_->notice().contains(QLatin1String("scripts/install-deps")));
        QVERIFY(map_->notice().contains(QLatin1String("npm pack world-atlas@2.0.2")));
        const QImage frame = map_->grab().toImage();
        QCOMPARE(frame.pixel(ViewPixel(*map_, 18.42322, -33.92584)), CountryColourOf(QStringLiteral("South Africa")));
        // The meridian of 30 E crosses the sea below the notice.
        const QPoint meridian = ViewPixel(*map_, 30, -40);
        QVERIFY(frame.pixel(meridian) != frame.pixel(meridian + QPoint(5, 0)));
    }

    void exportAsksForAFileAndExportsTheOutputFolder()
    {
        QStringList offered;
        QString answer;
        // Both variables are captured by reference, so one chooser serves both clicks: it returns
        // the empty answer, which means cancelled, and later the path assigned below.
        SetExportFileChooser([&](const QStringList& filters) {
            offered = filters;
            return answer;
        });
        window_->cmdExport->click(); // cancelled
        QVERIFY(offered.join(QLatin1Char(' ')).contains(QLatin1String("*.gpkg")));
        // A cancelled choice ends quietly, with no message. This also leaves the count at 0 for
        // the check of exactly one message further down.
        QVERIFY(messages_->messages.isEmpty());

        QTemporaryDir target;
        answer = target.filePath(QStringLiteral("towns.geojson"));
        window_->cmdExport->click();
        // Either the export's summary or why it failed: one message, never silence.
        QTRY_COMPARE(messages_->messages.size(), 1);
        QVERIFY(!messages_->messages[0].text.isEmpty());
    }

    void mapShowsTheOutputFolderWithTheListsRowsOnTop()
    {
        QTemporaryDir folder;
        // The two files use different templates on purpose. If both were read with one of them,
        // the count of 3 towns below would not be reached.
        WriteCountryFile(folder.path(), "DE", kDefaultFormat,
                         {FileTown("DE", "Bayern", "M\u00fcnchen", 48.137, 11.575, 519),
                          FileTown("DE", "Sachsen", "Leipzig", 51.34, 12.37, 113)});
        WriteCountryFile(folder.path(), "LI", kCsvFormat, {FileTown("LI", "Vaduz", "Vaduz", 47.14, 9.52, 455)});
        RestartWith(folder.path(), QString());
        // A restart shows the folder's harvest, each file read with its own template.
        QTRY_COMPARE(map_->towns().size(), 3);
        // The text is compared once and without waiting, so the reading must be over first; the
        // number of towns alone does not say that it is.
        QTRY_VERIFY(!window_->MapSource()->reading());
        QCOMPARE(window_->lblMapSource->text(), QStringLiteral("The output folder's harvest: 3 towns in 2 country files"));
        // The file holds just the code LI, so the name Liechtenstein comes from the country list.
        QVERIFY(map_->source()->tooltip(map_->townAt(ViewPixel(*map_, 9.52, 47.14))).startsWith(QStringLiteral("Vaduz\nVaduz, Liechtenstein")));

        // A harvest of Germany shows its rows in place of the file's.
        ResultsModel* results = window_->Results();
        // The row names Germany without a code and still has to be matched with the file DE.txt.
        // Its one row replaces the file's two, and with Vaduz that makes 2 towns on the map.
        results->append(Town("Germany", "Hamburg", "Hamburg", 53.55, 9.99, 6));
        QCOMPARE(map_->towns().size(), 2);
        // No town is found at Munich any more, so the rows of the file are gone and not merely
        // covered.
        QCOMPARE(map_->townAt(ViewPixel(*map_, 11.575, 48.137)), -1);
        QVERIFY(map_->townAt(ViewPixel(*map_, 9.99, 53.55)) >= 0);
        QVERIFY2(window_->lblMapSource->text().contains(QStringLiteral("1 town of the results list")),
                 qPrintable(window_->lblMapSource->text()));
        // Emptied, the list gives the country back to the file.
        results->clear();
        // The count is back at once, without a wait: 2 towns of Germany and 1 of Liechtenstein.
        QCOMPARE(map_->towns().size(), 3);
    }

    void exportReadsEachFileWithItsOwnTemplateAndListsWhatItSkipped()
    {
        QTemporaryDir folder;
        WriteCountryFile(folder.path(), "LI", kCsvFormat, {FileTown("LI", "Vaduz", "Vaduz", 47.14, 9.52, 455)});
        WriteCountryFile(folder.path(), "DE", kDefaultFormat,
                         {FileTown("DE", "Bayern", "M\u00fcnchen", 48.137, 11.575, 519)});
        // The stray line goes in after the template was recorded, so the file still has its own
        // template and one line that does not fit it. It begins with DE and the separator, like a
        // real record.
        QFile de(QDir(folder.path()).filePath(QStringLiteral("DE.txt")));
        QVERIFY(de.open(QIODevice::Append));
        de.write("DE|a line from elsewhere\r\n");
        de.close();
        RestartWith(folder.path(), kTabFormat); // the template in force fits neither file
        QTemporaryDir target;
        const QString output = target.filePath(QStringLiteral("towns.csv"));
        SetExportFileChooser([&](const QStringList&) { return output; });
        window_->cmdExport->click();
        QTRY_COMPARE(messages_->messages.size(), 1);

        const UserMessage& done = messages_->messages[0];
        // Two towns from two files with different templates, although the template in force is a
        // third. Had that one been used, neither file would have given a town.
        QVERIFY2(done.text.startsWith(QStringLiteral("Exported 2 towns to \"%1\". Skipped 1 line")
                                          .arg(QDir::toNativeSeparators(output))),
                 qPrintable(done.text));
        QVERIFY2(done.details.contains(QDir::toNativeSeparators(de.fileName()) + QStringLiteral(":2: ")),
                 qPrintable(done.details));
        QFile written(output);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString csv = QString::fromUtf8(written.readAll());
        // Both towns come out in one form, whatever their files used, with the code first and a
        // point as the decimal sign.
        QVERIFY2(csv.contains(QStringLiteral("LI,Vaduz,Vaduz,47.14,9.52,455")), qPrintable(csv));
        QVERIFY2(csv.contains(QStringLiteral("DE,Bayern,M\u00fcnchen,48.137,11.575,519")), qPrintable(csv));

        // The list can be saved as it is shown.
        DetailsDialog box(window_.get(), done.title, done.text, done.details);
        QString error;
        QVERIFY(box.saveTo(target.filePath(QStringLiteral("skipped.txt")), &error));
        QFile saved(target.filePath(QStringLiteral("skipped.txt")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved text is the shown one plus a closing line break, so the file can be compared
        // whole.
        QCOMPARE(QString::fromUtf8(saved.readAll()), done.details + u'\n');
        // Saving does not create folders: with the folder absent it returns false and fills in the
        // error text.
        QVERIFY(!box.saveTo(target.filePath(QStringLiteral("no/such/folder/skipped.txt")), &error));
        QVERIFY(!error.isEmpty());
    }

    void cancelledExportLeavesTheEarlierFileAndTheWindowWorks()
    {
        QTemporaryDir folder;
        {
            // Enough towns that the export is still running when Cancel comes.
            QFile file(QDir(folder.path()).filePath(QStringLiteral("DE.txt")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Built in memory and written in one go, which is faster than 400000 small writes. The
            // number in the name sets the towns apart; the latitude repeats after 1000 of them,
            // and with at most 38 bytes a line the file stays below 16 MB.
            QByteArray lines;
            for (int i = 0; i < 400000; ++i)
                lines += "DE|Bayern|Ort " + QByteArray::number(i) + "|48." + QByteArray::number(i % 1000) + "|11.5|500\r\n";
            // The QFile is destroyed at the end of this block, which flushes and closes it. That
            // has to happen before the new window begins to read the folder.
            file.write(lines);
        }
        RestartWith(folder.path(), QString());
        QTemporaryDir target;
        const QString output = target.filePath(QStringLiteral("towns.gpkg"));
        QFile earlier(output);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        // Plain text under the name the export will be given, so that any write to the file, even
        // a partial one, would show when it is read back.
        earlier.write("an earlier export");
        earlier.close();
        SetExportFileChooser([&](const QStringList&) { return output; });

        window_->cmdExport->click(); // returns at once: the export runs beside the window
        auto* progress = window_->findChild<QProgressDialog*>(QStringLiteral("dlgExportProgress"));
        QVERIFY(progress);
        // A progress dialog may wait a moment before it appears, so its being visible is waited
        // for, while the object itself exists right after the click.
        QTRY_VERIFY(progress->isVisible());
        // The button stays disabled while an export runs, so a second one cannot be started beside
        // it.
        QVERIFY(!window_->cmdExport->isEnabled());
        window_->cmdMapZoomIn->click(); // the window goes on meanwhile
        QPushButton* cancel = progress->findChild<QPushButton*>();
        QVERIFY(cancel);
        cancel->click();
        // The worker notices the cancel at a time of its own, and with this many towns on a slow
        // machine that can take more than the usual five seconds, so the limit is 30.
        QTRY_COMPARE_WITH_TIMEOUT(messages_->messages.size(), 1, 30000);

        QVERIFY2(messages_->messages[0].text.contains(QStringLiteral("cancelled")), qPrintable(messages_->messages[0].text));
        // Hidden files are listed too, so a temporary file left behind by the export would be seen
        // even if its name began with a dot.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"towns.gpkg"});
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("an earlier export"));
        // After a cancel the button must work again, or the user would have to restart the program
        // to export.
        QVERIFY(window_->cmdExport->isEnabled());
    }

    void fitLeavesTheLegendFree_data()
    {
        QTest::addColumn<QList<QPointF>>("places"); // longitude, latitude
        QList<QPointF> box; // the corners of a box, and one on each edge
        // Gives nine places, as many as the second row has, so in both cases the nine countries of
        // the test have one town each and the legend has the same entries to show.
        for (double lon : {-100.0, 0.0, 100.0})
            for (double lat : {-50.0, 0.0, 50.0})
                box.append(QPointF(lon, lat));
        QTest::newRow("a box") << box;
        // As a harvest of every country spreads them: out to the date line, the
        // South Pacific where the legend lies on the whole world, and the far north.
        QTest::newRow("the whole world") << QList<QPointF>{{-175.2, -21.1}, {-149.6, -17.5}, {-109.4, -27.1},
                                                          {-68.3, -54.8},   {-170.7, 66.0},  {178.4, -18.1},
                                                          {174.8, -41.3},   {20.2, 69.6},    {0.0, 0.0}};
    }

    // Fits the view to nine towns in nine countries, which makes a long legend, and then checks
    // town by town that none lies under it.
    void fitLeavesTheLegendFree()
    {
        QFETCH(QList<QPointF>, places);
        ResultsModel* results = window_->Results();
        const char* countries[] = {"Tonga", "French Polynesia", "Chile", "Argentina", "Russia", "Fiji", "New Zealand",
                                   "Norway", "Ghana"};
        // The places are points with the longitude as x, while Town takes the latitude first,
        // hence y before x.
        for (int i = 0; i < places.size(); ++i)
            results->append(Town(countries[i % 9], "", "Town", places[i].y(), places[i].x(), 10));
        window_->cmdMapFit->click();
        // The box is asked for after the fit, from the map's own size, towns and colouring, so it
        // is the legend for the view that is being checked.
        const QRect legend = TownMapRenderer::LegendBox(map_->size(), map_->towns(), map_->colouring(),
                                                        QFontMetrics(QFont()));
        // With an empty box the check below would pass for any town.
        QVERIFY(!legend.isEmpty());
        for (int row = 0; row < results->rowCount(); ++row) {
            const QPoint at = ViewPixel(*map_, results->coordinates(row).longitude, results->coordinates(row).latitude);
            QVERIFY(map_->rect().contains(at));
            // The box is widened by 2 pixels on each side, so the mark of a town, which is larger
            // than its one pixel, stays clear of the legend as well.
            QVERIFY2(!legend.adjusted(-2, -2, 2, 2).contains(at),
                     qPrintable(QStringLiteral("town %1 at %2,%3").arg(row).arg(at.x()).arg(at.y())));
        }
    }

    void mapOpensInAWindowOfItsOwnThatKeepsItsPlace()
    {
        // Kept from before the second window exists, to show later that opening and resizing that
        // one leaves the main window as it was.
        const QSize mainSize = window_->size();
        window_->cmdMapWindow->click();
        MapWindow* detached = window_->MapWindowIfOpen();
        QVERIFY(detached);
        QVERIFY(detached->isWindow());
        QTRY_VERIFY(detached->isVisible());
        QVERIFY(detached->minimumSize() != detached->maximumSize()); // the user can resize it
        QVERIFY(detached->windowFlags() & Qt::WindowMaximizeButtonHint);
        detached->setGeometry(QRect(QPoint(60, 50), QSize(1600, 1000)));
        // The resize reaches the layout through the event loop, so it is waited for. More than
        // 1500 of the 1600 pixels must go to the map itself.
        QTRY_COMPARE(detached->map()->size().width() > 1500, true);

        // It follows the same towns.
        window_->Results()->append(Town("Nepal", "Bagmati", "Kathmandu", 27.70169, 85.3206, 1317));
        QCOMPARE(detached->map()->towns().size(), map_->towns().size());
        QCOMPARE(detached->map()->towns().size(), 1);
        QCOMPARE(window_->size(), mainSize); // the main window keeps its size

        detached->close();
        // Closing is what stores the geometry. It must be stored by now, because the next
        // statement builds the new window before the assignment destroys the old one. "<absent>"
        // is the answer for a setting that was not stored.
        QVERIFY(Stored(QStringLiteral("MapWindowGeometry")) != QStringLiteral("<absent>"));
        // map_ still points into the window destroyed here, so the rest of the test goes through
        // window_ alone.
        window_ = std::make_unique<frmMain>();
        window_->ShowWindow();
        window_->cmdMapWindow->click();
        // The pointer is tested first because it is null as long as the map's window is not open.
        QTRY_VERIFY(window_->MapWindowIfOpen() && window_->MapWindowIfOpen()->isVisible());
        QCOMPARE(window_->MapWindowIfOpen()->size(), QSize(1600, 1000));
    }

    // The tab and the map's window show one colouring and one view; the
    // colouring outlives a restart.
    void theTabAndTheWindowShareOneMapStateAndTheColouringIsKept()
    {
        window_->cboMapColour->setCurrentIndex(1);
        window_->cmdMapZoomIn->click();
        window_->cmdMapZoomIn->click();
        // A copy, not a reference: the view as it was before the second window opened.
        const MapViewport tab = map_->viewport();
        window_->cmdMapWindow->click();
        MapWindow* own = window_->MapWindowIfOpen();
        QVERIFY(own);
        // Showing a window for the first time gives it its size, and that must not disturb the
        // view it took over, so the comparison waits until it is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(own));
        QCOMPARE(own->colourBox()->currentIndex(), 1);
        QCOMPARE(own->map()->colouring(), TownColouring::Altitude);
        // Scale and centre are the same although the two maps differ in size, so the larger window
        // shows more around the same middle.
        QCOMPARE(own->map()->viewport().scale(), tab.scale());
        QCOMPARE(own->map()->viewport().center(), tab.center());

        // Changed in the window, the tab follows.
        own->colourBox()->setCurrentIndex(0);
        QCOMPARE(window_->cboMapColour->currentIndex(), 0);
        QCOMPARE(map_->colouring(), TownColouring::Country);
        // The other direction for the view: zoomed in the window, the tab's map has the new scale
        // at once.
        own->map()->zoomIn();
        QCOMPARE(map_->viewport().scale(), own->map()->viewport().scale());
        // Back to altitude before the restart, because country is the setting a new window would
        // show anyway and would prove nothing.
        own->colourBox()->setCurrentIndex(1);
        own->close();

        QTemporaryDir folder;
        RestartWith(folder.path(), QString());
        // Stored as a word and not as the index of the box, so a changed order of the entries
        // would not change what a stored setting means.
        QCOMPARE(Stored(QStringLiteral("MapColouring")), QStringLiteral("Altitude"));
        QCOMPARE(window_->cboMapColour->currentIndex(), 1);
        QCOMPARE(map_->colouring(), TownColouring::Altitude);
        window_->cmdMapWindow->click();
        QCOMPARE(window_->MapWindowIfOpen()->colourBox()->currentIndex(), 1);
        QCOMPARE(window_->MapWindowIfOpen()->map()->colouring(), TownColouring::Altitude);
        // Named by what it chooses, not by the choice it shows.
        QCOMPARE(window_->cboMapColour->accessibleName(), QStringLiteral("Colour by"));
    }

    // A country's colour follows its code: the same whether its towns come
    // from a file or from the list, first or last, in any folder.
    void aCountrysColourFollowsItsCode()
    {
        // Liechtenstein is written before Germany here, while in the second folder Germany stands
        // alone. A colour given by order of arrival or by position would differ between the two.
        QTemporaryDir folder;
        WriteCountryFile(folder.path(), "LI", kDefaultFormat, {FileTown("LI", "Vaduz", "Vaduz", 47.14, 9.52, 455)});
        WriteCountryFile(folder.path(), "DE", kDefaultFormat, {FileTown("DE", "Bayern", "M\u00fcnchen", 48.137, 11.575, 519)});
        RestartWith(folder.path(), QString());
        QTRY_COMPARE(map_->towns().size(), 2);
        QTRY_VERIFY(!window_->MapSource()->reading());
        const QImage fromFiles = map_->grab().toImage();
        QCOMPARE(fromFiles.pixel(ViewPixel(*map_, 11.575, 48.137)), CountryColourOf(QStringLiteral("DE")));
        QCOMPARE(fromFiles.pixel(ViewPixel(*map_, 9.52, 47.14)), CountryColourOf(QStringLiteral("LI")));

        // Another folder where Germany comes first, from the list.
        QTemporaryDir other;
        RestartWith(other.path(), QString());
        QTRY_VERIFY(!window_->MapSource()->reading());
        window_->Results()->append(Town("Germany", "Hamburg", "Hamburg", 53.55, 9.99, 6));
        // The row carries the name Germany and no code, and yet gets the colour of DE. That is
        // unlike France in an earlier test, which is not in the country list and is coloured by
        // its name.
        QTRY_COMPARE(map_->grab().toImage().pixel(ViewPixel(*map_, 9.99, 53.55)), CountryColourOf(QStringLiteral("DE")));
        // Were the two colours equal, the comparisons above could not tell a country's own colour
        // from one shared by both.
        QVERIFY(CountryColourOf(QStringLiteral("DE")) != CountryColourOf(QStringLiteral("LI")));
    }

    // The line above the map counts what the files hold and what the run
    // holds, also while the run's rows stand in for a file's.
    void theLineAboveTheMapCountsTheFilesAndTheRun()
    {
        QTemporaryDir folder;
        WriteCountryFile(folder.path(), "DE", kDefaultFormat,
                         {FileTown("DE", "Bayern", "M\u00fcnchen", 48.137, 11.575, 519),
                          FileTown("DE", "Sachsen", "Leipzig", 51.34, 12.37, 113)});
        WriteCountryFile(folder.path(), "LI", kDefaultFormat, {FileTown("LI", "Vaduz", "Vaduz", 47.14, 9.52, 455)});
        RestartWith(folder.path(), QString());
        QTRY_VERIFY(!window_->MapSource()->reading());
        window_->Results()->append(Town("Germany", "Hamburg", "Hamburg", 53.55, 9.99, 6));
        window_->Results()->append(Town("Liechtenstein", "Vaduz", "Schaan", 47.16, 9.51, 450));
        // Germany's two towns and Liechtenstein's one are set aside for the two rows of the list,
        // so the map shows 3 - 3 + 2 = 2.
        QCOMPARE(map_->towns().size(), 2);
        // The files are still counted in full, with 3 towns, because they are unchanged on disk.
        // The last part says how many of those are not shown just now.
        QCOMPARE(window_->lblMapSource->text(),
                 QStringLiteral("The output folder's harvest: 3 towns in 2 country files, and 2 towns of the results "
                                "list, shown in place of 3 towns of the files"));
    }

    // A stopped country's file holds the towns found so far: the legend and
    // the tooltip say it is partial.
    void aStoppedCountryIsMarkedPartial()
    {
        QTemporaryDir folder;
        WriteCountryFile(folder.path(), "DE", kDefaultFormat,
                         {FileTown("DE", "Bayern", "M\u00fcnchen", 48.137, 11.575, 519)});
        WriteCountryFile(folder.path(), "LI", kDefaultFormat, {FileTown("LI", "Vaduz", "Vaduz", 47.14, 9.52, 455)});
        // Marked after the file is written and before the restart, since it is the new window that
        // reads the folder. The folder is passed with its closing slash, the file by its full
        // path.
        MarkAsPartial(folder.path() + u'/', QStringLiteral("DE"), QDir(folder.path()).filePath(QStringLiteral("DE.txt")));
        RestartWith(folder.path(), QString());
        QTRY_COMPARE(map_->towns().size(), 2);
        QTRY_VERIFY(!window_->MapSource()->reading());
        QStringList labels;
        for (const LegendEntry& entry : Legend(TownColouring::Country, map_->towns()))
            labels << entry.label;
        // The number counts the country's towns and the mark stands beside it within the brackets.
        // Liechtenstein is the control: its label has the bare number.
        QVERIFY2(labels.contains(QStringLiteral("Germany (1, partial)")), qPrintable(labels.join(u';')));
        QVERIFY2(labels.contains(QStringLiteral("Liechtenstein (1)")), qPrintable(labels.join(u';')));
        const QString germany = map_->source()->tooltip(map_->townAt(ViewPixel(*map_, 11.575, 48.137)));
        QVERIFY2(germany.contains(QStringLiteral("Partial: the harvest of Germany was stopped")), qPrintable(germany));
        // The unmarked country's tooltip must not say partial, so the mark belongs to one country
        // and not to the folder.
        QVERIFY(!map_->source()->tooltip(map_->townAt(ViewPixel(*map_, 9.52, 47.14))).contains(QStringLiteral("Partial")));
        QVERIFY2(window_->lblMapSource->text().contains(QStringLiteral("2 country files (1 partial)")),
                 qPrintable(window_->lblMapSource->text()));
    }

    // The export suggests a name (the folder's, the date) in the type used
    // last, and its result names the file with grouped numbers.
    void theExportSuggestsANameAndKeepsTheTypeUsedLast()
    {
        // A fixed day, so that the expected names do not change with the calendar.
        const QDate day(2026, 12, 19);
        // The file is suggested beside the output folder and not in it, where it would lie among
        // the country files. A closing slash makes no difference, and with no type used before it
        // is gpkg.
        QCOMPARE(SuggestedExportFile(QStringLiteral("/home/me/towns/"), day, QString()),
                 QStringLiteral("/home/me/towns-2026-12-19.gpkg"));
        QCOMPARE(SuggestedExportFile(QStringLiteral("/home/me/towns"), day, QStringLiteral("csv")),
                 QStringLiteral("/home/me/towns-2026-12-19.csv"));
        // The root folder has no name to build on, so "towns" takes its place, and the path must
        // not begin with two slashes.
        QCOMPARE(SuggestedExportFile(QStringLiteral("/"), day, QStringLiteral("kml")),
                 QStringLiteral("/towns-2026-12-19.kml"));

        QTemporaryDir folder;
        WriteCountryFile(folder.path(), "LI", kDefaultFormat, {FileTown("LI", "Vaduz", "Vaduz", 47.14, 9.52, 455)});
        RestartWith(folder.path(), QString());
        QTemporaryDir target;
        const QString output = target.filePath(QStringLiteral("towns.geojson"));
        SetExportFileChooser([&](const QStringList&) { return output; });
        window_->cmdExport->click();
        QTRY_COMPARE(messages_->messages.size(), 1);
        // The whole text is compared: the singular "town" for one, and no word about skipped lines
        // when there were none.
        QCOMPARE(messages_->messages[0].text,
                 QStringLiteral("Exported 1 town to \"%1\".").arg(QDir::toNativeSeparators(output)));
        // The type is kept from the ending of the chosen file, without its dot, in the form
        // SuggestedExportFile takes.
        QCOMPARE(Stored(QStringLiteral("ExportType")), QStringLiteral("geojson"));
        // A report filled in by hand shows the grouping of thousands without an export of 17157
        // towns.
        GisExportReport many;
        many.townsWritten = 17157;
        many.linesSkipped = 1200;
        QVERIFY2(many.summary(QStringLiteral("/tmp/t.gpkg")).startsWith(QStringLiteral("Exported 17,157 towns to \"/tmp/t.gpkg\". Skipped 1,200 lines")),
                 qPrintable(many.summary(QStringLiteral("/tmp/t.gpkg"))));
    }

private:
    // A new window on the folder (as after a restart), with the template in force.
    void RestartWith(const QString& folder, const QString& lineTemplate)
    {
        // The settings are stored before the window is built, because it reads them while
        // starting. The folder is given without its closing slash, which is added here.
        Store(QStringLiteral("OutputFolder"), folder + u'/');
        // An empty template leaves the stored one untouched; it does not clear it.
        if (!lineTemplate.isEmpty())
            Store(QStringLiteral("OutputFormat"), lineTemplate);
        // The new window is built while the old one still exists, and the assignment then destroys
        // the old one. map_ is invalid from here until it is fetched again two lines below.
        window_ = std::make_unique<frmMain>();
        window_->ShowWindow();
        map_ = window_->mapTowns;
        // The outline folder belongs to the map widget and not to the stored settings, so a new
        // window has to be told again.
        map_->setDataFolders({outlines_.path()});
        window_->SSTab1->setTab(3);
    }

    // Owned by the window, not by the test.
    TownMap* map_ = nullptr;
    // Belongs to the test object and so outlives the windows, which may read from it at any time.
    // Its content is written anew by init, and the folder is removed at the end of the run.
    QTemporaryDir outlines_;
};

// The class with Q_OBJECT stands in a source file and not in a header, so the code that moc makes
// for it is included below, where the class is already defined.
QTEST_MAIN(MapTabTest)
#include "MapTabTest.moc"
