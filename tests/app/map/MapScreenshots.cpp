// Not a test: shows the window on the current X display (e.g. under xvfb-run) and
// saves pictures of the Map tab for a person to look at: empty, without outlines,
// after a harvest of some countries (fitted, by altitude, a tooltip), and the
// whole gazetteer put into the results list (world and a near view).
// Usage: kestrine_map_screenshots <folder> [<site address> <codes,...>] [--world <gazetteer>]
#include "app/KestrineApplication.h"
#include "app/TabControl.h"
#include "app/frmMain.h"
#include "app/map/MapDataFiles.h"
#include "app/map/TownMap.h"
#include "countries/CountryListModel.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/model/ResultsModel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QToolTip>

using namespace kestrine;

namespace {

// Runs twenty rounds of event handling with a 25 ms sleep after each, so half a second at the
// least. Repaints and other work that arrive by timer or through the event queue get several
// chances to happen before a picture is taken.
void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(25);
    }
}

// Grabs the area from the screen and not from the widget, so the window's frame and a tooltip,
// which is a window of its own, are in the picture too.
void Shoot(frmMain& window, const QString& file)
{
    Settle();
    const QRect area = window.frameGeometry();
    QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file);
}

// The gazetteer's towns into the results list, as a harvest of every country would.
void FillFromGazetteer(ResultsModel& results, const QString& path, const CountryNameMap& names)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    while (!file.atEnd()) {
        // Fields are counted from 0 and the highest one read is 16, so a line needs at least 17 of
        // them; shorter lines, such as an empty one, are passed over.
        const QList<QByteArray> f = file.readLine().split('\t');
        if (f.size() < 17)
            continue;
        const QString code = QString::fromLatin1(f[8]);
        // A code without a name in the map stands in as its own country name. A number that cannot
        // be parsed becomes 0.
        results.append({code, names.value(code, code), QString(), QString::fromUtf8(f[1]), f[4].toDouble(),
                        f[5].toDouble(), f[16].toDouble()});
    }
}

void ShowTooltipOfFirstTown(TownMap& map)
{
    // Tries the pixels row by row from the top left until townAt gives a row number, which is 0 or
    // more. The help event is sent straight to the map, so neither a real pointer nor the hover
    // delay is needed. With no town in view nothing is shown.
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            if (map.townAt(QPoint(x, y)) >= 0) {
                QHelpEvent help(QEvent::ToolTip, QPoint(x, y), map.mapToGlobal(QPoint(x, y)));
                QCoreApplication::sendEvent(&map, &help);
                return;
            }
}

} // namespace

int main(int argc, char** argv)
{
    KestrineApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString gazetteer;
    // The option and its value are taken out wherever they stand, so the others keep their places:
    // "out --world towns.txt site DE,LI" leaves out, site and DE,LI.
    if (const qsizetype world = args.indexOf(QStringLiteral("--world")); world >= 0 && world + 1 < args.size()) {
        gazetteer = args[world + 1];
        args.remove(world, 2);
    }
    const QString folder = args.value(0, QStringLiteral("."));
    QDir().mkpath(folder);

    frmMain window;
    window.ShowWindow();
    window.SSTab1->setTab(3);
    TownMap& map = *window.mapTowns;
    Shoot(window, folder + QStringLiteral("/map-empty.png"));

    QTemporaryDir empty;
    map.setDataFolders({empty.path()});
    Shoot(window, folder + QStringLiteral("/map-no-outlines.png"));
    // Back to the usual folders, so the later pictures have their outlines again.
    map.setDataFolders(MapDataFolders());

    // The harvest needs the folder, the address and the codes, hence three arguments.
    if (args.size() > 2) {
        window.SSTab1->setTab(1);
        window.txtSiteAddress->setText(args[1]);
        window.cmdSaveSettings->click();
        const QStringList codes = args[2].split(QLatin1Char(','));
        CountryListModel* list = window.CountryList();
        // Sets every row, not just the wanted ones, so ticks from earlier settings do not add
        // countries.
        for (int row = 0; row < list->rowCount(); ++row)
            list->setTicked(row, codes.contains(list->code(row)));
        window.SSTab1->setTab(3);
        window.cmdStart->click();
        Shoot(window, folder + QStringLiteral("/map-country-during.png"));
        window.cmdMapFit->click();
        Shoot(window, folder + QStringLiteral("/map-country.png"));
        window.cboMapColour->setCurrentIndex(1);
        Shoot(window, folder + QStringLiteral("/map-country-altitude.png"));
        window.cboMapColour->setCurrentIndex(0);
        map.zoomIn();
        map.zoomIn();
        Settle();
        ShowTooltipOfFirstTown(map);
        Shoot(window, folder + QStringLiteral("/map-country-tooltip.png"));
        QToolTip::hideText();
    }

    if (!gazetteer.isEmpty()) {
        // The rows of the harvest go first, or they would be mixed with the gazetteer's.
        window.Results()->clear();
        FillFromGazetteer(*window.Results(), gazetteer, window.CountryNames());
        window.cmdMapFit->click();
        Shoot(window, folder + QStringLiteral("/map-world.png"));
        window.cboMapColour->setCurrentIndex(1);
        Shoot(window, folder + QStringLiteral("/map-world-altitude.png"));
        // Europe, zoomed with the wheel around a pointer over the Alps.
        const QPoint alps = map.viewport().geoToView(10, 47).toPoint();
        // Eight notches of 120 units each. The pixel is worked out once, before the first notch,
        // and stays right because the wheel zoom keeps the place under the pointer still. At 1.25
        // per notch the scale grows about sixfold.
        for (int notch = 0; notch < 8; ++notch) {
            QWheelEvent wheel(alps, map.mapToGlobal(alps), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&map, &wheel);
        }
        Shoot(window, folder + QStringLiteral("/map-world-alps.png"));
    }
    return 0;
}
