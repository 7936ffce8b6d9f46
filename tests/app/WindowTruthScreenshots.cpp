// Not a test: drives the real window on the current X display (Xvfb with a
// window manager) through what a new user meets, and saves a picture of the
// whole screen (import -window root) at each step for a person to look at:
// the continue prompt with two ticked countries, the Settings tab after a
// refused folder, the progress bar mid-run against a slow site, the map and
// its window in altitude mode after a restart, and the export's result.
// Usage: kestrine_window_truth_screenshots <pictures folder> <site address>
#include "app/KestrineApplication.h"
#include "app/TabControl.h"
#include "app/frmMain.h"
#include "app/map/ExportFileChoice.h"
#include "app/map/MapTownSource.h"
#include "app/map/MapWindow.h"
#include "countries/CountryListModel.h"
#include "harvest/files/FileTemplates.h"
#include "harvest/files/HarvestJournal.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/schedule/DefaultScheduler.h"
#include "settings/SettingNames.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace kestrine;

namespace {

void Settle(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(25);
    }
}

void Shoot(const QString& file)
{
    Settle();
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    std::printf("%s\n", qPrintable(file));
}

// Shoots the screen once a message box is up, prints its text, then closes it.
void ShootTheNextBox(QObject* context, const QString& file)
{
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, file] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        Shoot(file);
        std::printf("  box: %s | %dx%d\n", qPrintable(box->text()), box->width(), box->height());
        box->reject();
    });
    poll->start(300);
}

int RowOf(const frmMain& window, const QString& code)
{
    for (int row = 0; row < window.CountryList()->rowCount(); ++row)
        if (window.CountryList()->code(row) == code)
            return row;
    qFatal("no %s in the country list", qPrintable(code));
}

void WaitFor(const std::function<bool()>& done, int rounds = 2400)
{
    for (int i = 0; i < rounds && !done(); ++i)
        Settle(1);
}

} // namespace

int main(int argc, char** argv)
{
    KestrineApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        qFatal("usage: kestrine_window_truth_screenshots <pictures folder> <site address>");
    const QString pictures = args[0];
    QDir().mkpath(pictures);
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("towns/"));
    QDir().mkpath(folder);
    WriteSetting(kSettingsAppKey, kSettingsSection, QStringLiteral("OutputFolder"), RegValue(folder));
    WriteSetting(kSettingsAppKey, kSettingsSection, QStringLiteral("SiteAddress"), RegValue(args[1]));

    // AD finished, DE unfinished (5,195 towns kept), both ticked.
    {
        QFile ad(folder + QStringLiteral("AD.txt"));
        ad.open(QIODevice::WriteOnly);
        ad.write("AD|Canillo|Soldeu|42.57688|1.66769|1832\r\n");
        ad.close();
        RecordCommittedTemplate(folder, QStringLiteral("AD"), QStringLiteral("%Country%|%Region%|%County%|%Latitude%|%Longitude%|%Altitude%"));
        QFile part(folder + QStringLiteral("DE.txt.part"));
        part.open(QIODevice::WriteOnly);
        part.write(QByteArray(199815, 'x'));
        part.close();
        HarvestJournal(folder).put(JournalEntry{QStringLiteral("DE"), DefaultScheduler().saveState(), 199815, 5195,
                                                QStringLiteral("lag*"), true});
    }
    auto window = std::make_unique<frmMain>();
    window->ShowWindow();
    window->move(20, 20);
    Settle(20);
    window->CountryList()->setTicked(RowOf(*window, QStringLiteral("AD")), true);
    window->CountryList()->setTicked(RowOf(*window, QStringLiteral("DE")), true);
    ShootTheNextBox(window.get(), pictures + QStringLiteral("/1-prompt-two-ticked.png"));
    window->cmdStart->click(); // Cancel: nothing changes
    QFile::remove(folder + QStringLiteral("DE.txt.part"));
    HarvestJournal(folder).remove(QStringLiteral("DE"));

    // The Settings tab after a refused folder.
    window->SSTab1->setTab(1);
    const QString shown = window->txtDataFolder->text();
    window->txtDataFolder->setText(QStringLiteral("/proc/kestrine-out/"));
    ShootTheNextBox(window.get(), pictures + QStringLiteral("/2-settings-refused-folder-box.png"));
    window->cmdSaveSettings->click();
    Shoot(pictures + QStringLiteral("/2-settings-after-refused-folder.png"));
    window->txtDataFolder->setText(shown);

    // The progress bar mid-run (DE against the slow site), then paused.
    window->SSTab1->setTab(0);
    window->CountryList()->setTicked(RowOf(*window, QStringLiteral("AD")), false);
    window->cmdStart->click();
    WaitFor([&] { return window->prgRun->value() >= 150 || !window->Run()->isRunning(); });
    Shoot(pictures + QStringLiteral("/3-progress-mid-run.png"));
    std::printf("  bar: %d/1000, %dx%d at %d,%d in the Database frame; tip: %s\n", window->prgRun->value(),
                window->prgRun->width(), window->prgRun->height(), window->prgRun->x(), window->prgRun->y(),
                qPrintable(window->prgRun->toolTip()));
    window->cmdPause->click();
    Settle(40);
    std::printf("  paused tip: %s\n", qPrintable(window->prgRun->toolTip()));
    window->cmdStop->click();
    WaitFor([&] { return !window->Run()->isRunning(); });
    window->cmdClearData->click();
    Settle();
    std::printf("  after Clear Data: %d/1000, tip: %s\n", window->prgRun->value(), qPrintable(window->prgRun->toolTip()));

    // Altitude on the Map tab, then a restart: the tab and the window.
    window->SSTab1->setTab(3);
    window->cboMapColour->setCurrentIndex(1);
    window->cmdMapZoomIn->click();
    window->close();
    window = std::make_unique<frmMain>();
    window->ShowWindow();
    window->move(20, 20);
    window->SSTab1->setTab(3);
    WaitFor([&] { return !window->MapSource()->reading(); });
    window->cmdMapFit->click();
    window->cmdMapWindow->click();
    MapWindow* own = window->MapWindowIfOpen();
    own->resize(900, 440);
    own->move(300, 560);
    Settle(40);
    Shoot(pictures + QStringLiteral("/4-map-and-window-altitude-after-restart.png"));
    std::printf("  tab: %s, window: %s; %s\n", qPrintable(window->cboMapColour->currentText()),
                qPrintable(own->colourBox()->currentText()), qPrintable(window->lblMapSource->text()));

    // The export's result.
    own->hide();
    const QString exported = SuggestedExportFile(folder, QDate::currentDate(), QStringLiteral("gpkg"));
    SetExportFileChooser([&](const QStringList&) { return exported; });
    ShootTheNextBox(window.get(), pictures + QStringLiteral("/5-export-result.png"));
    window->cmdExport->click();
    WaitFor([&] { return QFile::exists(exported) && !QApplication::activeModalWidget(); }, 400);
    Settle(80);
    return 0;
}
