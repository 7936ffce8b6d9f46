// Not a test: shows the window on the current X display (under a window
// manager, e.g. Xvfb with openbox) and saves pictures for a person to look at:
// the continue prompt, the status bar after a whole-world harvest (the
// gazetteer put into the results list), the map of a folder of country files
// after a restart, the map in its own window at 1600x1000, and where a window
// stored low on a 1024x768 screen opens.
// Usage: kestrine_trust_screenshots <pictures folder> <gazetteer> [--placement]
#include "app/KestrineApplication.h"
#include "app/StatusPanels.h"
#include "app/TabControl.h"
#include "app/frmMain.h"
#include "app/map/MapTownSource.h"
#include "app/map/MapWindow.h"
#include "app/map/TownMap.h"
#include "countries/CountryListModel.h"
#include "harvest/files/HarvestJournal.h"
#include "harvest/schedule/DefaultScheduler.h"
#include "harvest/files/FileTemplates.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/rules/OutputTemplate.h"
#include "harvest/model/ResultsModel.h"
#include "settings/SettingNames.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace kestrine;

namespace {

void Settle(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(25);
    }
}

void Shoot(const QRect& area, const QString& file)
{
    Settle();
    QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file);
    std::printf("%s: %dx%d at %d,%d\n", qPrintable(file), area.width(), area.height(), area.x(), area.y());
}

void Store(const QString& name, const QString& value)
{
    WriteSetting(kSettingsAppKey, kSettingsSection, name, RegValue(value));
}

struct GazetteerTown {
    QString code;
    TownRecord town;
};

QList<GazetteerTown> ReadGazetteer(const QString& path, const CountryNameMap& names)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QList<GazetteerTown> towns;
    while (!file.atEnd()) {
        const QList<QByteArray> f = file.readLine().split('\t');
        if (f.size() < 17)
            continue;
        const QString code = QString::fromLatin1(f[8]);
        towns.append({code, {code, names.value(code, code), QString::fromUtf8(f[10]), QString::fromUtf8(f[1]),
                             f[4].toDouble(), f[5].toDouble(), f[16].toDouble()}});
    }
    return towns;
}

// The towns as a harvest of every country leaves them in a folder.
void WriteCountryFiles(const QString& folder, const QList<GazetteerTown>& towns)
{
    QMap<QString, QByteArray> files;
    for (const GazetteerTown& t : towns)
        files[t.code] += FormOutputLine(kDefaultFormat, t.town, u'.').toUtf8() + "\r\n";
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile file(QDir(folder).filePath(it.key() + QStringLiteral(".txt")));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        file.write(it.value());
        file.close();
        RecordCommittedTemplate(folder, it.key(), kDefaultFormat);
    }
}

} // namespace

int main(int argc, char** argv)
{
    KestrineApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        qFatal("usage: kestrine_trust_screenshots <pictures folder> <gazetteer> [--placement]");
    const QString pictures = args[0];
    QDir().mkpath(pictures);
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("world/"));
    QDir().mkpath(folder);
    Store(QStringLiteral("OutputFolder"), folder);
    Store(QStringLiteral("SiteAddress"), QStringLiteral("http://127.0.0.1:9"));

    if (args.contains(QStringLiteral("--placement"))) {
        // Stored so low that the client fits the screen but the title bar does not.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        Store(QStringLiteral("MainLeft"), QString::number((screen.width() - 860) * 15));
        Store(QStringLiteral("MainTop"), QString::number((screen.bottom() - 505) * 15));
        frmMain window;
        window.ShowWindow();
        Settle(40);
        std::printf("screen %d,%d %dx%d; window frame %d,%d %dx%d (bottom %d)\n", screen.x(), screen.y(),
                    screen.width(), screen.height(), window.frameGeometry().x(), window.frameGeometry().y(),
                    window.frameGeometry().width(), window.frameGeometry().height(), window.frameGeometry().bottom());
        Shoot(screen, pictures + QStringLiteral("/placement-1024x768.png"));
        return 0;
    }

    // The prompt: Germany left unfinished in the folder.
    {
        QFile part(folder + QStringLiteral("DE.txt.part"));
        part.open(QIODevice::WriteOnly);
        part.write(QByteArray(199815, 'x'));
        part.close();
        HarvestJournal(folder).put(
            JournalEntry{QStringLiteral("DE"), DefaultScheduler().saveState(), 199815, 5195, QStringLiteral("lag*"), true});
    }
    frmMain window;
    window.ShowWindow();
    window.CountryList()->setTicked(3, true); // Iceland, say
    QTimer::singleShot(500, &window, [&pictures] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Shoot(box->frameGeometry(), pictures + QStringLiteral("/prompt.png"));
            box->reject(); // Cancel: nothing changes
        }
    });
    window.cmdStart->click();
    QFile::remove(folder + QStringLiteral("DE.txt.part"));
    HarvestJournal(folder).remove(QStringLiteral("DE"));

    // The status bar after a whole-world harvest.
    const QList<GazetteerTown> towns = ReadGazetteer(args[1], window.CountryNames());
    QList<TownRecord> rows;
    for (const GazetteerTown& t : towns)
        rows.append(t.town);
    window.Results()->append(rows);
    window.UpdateStatus(QStringLiteral("Ready"));
    window.UpdateCountry(QStringLiteral("ZW"));
    window.UpdateQuery(QStringLiteral("-*"));
    window.UpdateCities(1075);
    window.UpdateTotalFound(qint32(rows.size()));
    window.UpdateQueries(45210);
    window.UpdateCountriesDone(245);
    window.SSTab1->setTab(0);
    Shoot(window.frameGeometry(), pictures + QStringLiteral("/statusbar-world.png"));
    std::printf("panels: %s\n", qPrintable([&] {
        QStringList t;
        for (int p = 1; p <= 7; ++p)
            t << window.StatusBar->panelText(p);
        return t.join(QStringLiteral(" | "));
    }()));

    // The map of the folder after a restart: the files, no list.
    WriteCountryFiles(folder, towns);
    window.close();
    frmMain again;
    again.ShowWindow();
    again.SSTab1->setTab(3);
    while (again.MapSource()->reading())
        Settle(4);
    again.cmdMapFit->click();
    Shoot(again.frameGeometry(), pictures + QStringLiteral("/map-folder-restart.png"));
    std::printf("map tab: %s\n", qPrintable(again.lblMapSource->text()));

    // The map in a window of its own at 1600x1000.
    again.cmdMapWindow->click();
    MapWindow* detached = again.MapWindowIfOpen();
    detached->resize(1600, 1000);
    detached->move(0, 0);
    Settle(20);
    detached->map()->fitToTowns();
    Shoot(detached->frameGeometry(), pictures + QStringLiteral("/map-window-1600x1000.png"));
    std::printf("map window: %dx%d, map %dx%d\n", detached->width(), detached->height(), detached->map()->width(),
                detached->map()->height());
    return 0;
}
