// Not a test: shows the window on the current X display (e.g. under xvfb-run) and
// saves a picture of the screen area of the window for each tab, for a person to
// look at. Usage: kestrine_screenshots <folder> [<site address> <codes,...>]
// With a site it ticks the codes, runs a harvest, and takes the Database tab again.
#include "app/KestrineApplication.h"
#include "app/StatusPanels.h"
#include "app/TabControl.h"
#include "app/frmMain.h"
#include "harvest/run/HarvestRun.h"
#include "countries/CountryListModel.h"
#include "shell/mBrowseForFolder.h"

#include <QEventLoop>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWindow>

using namespace kestrine;

static void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(25);
    }
}

static QString g_pickerShot;

static void ShootArea(const QRect& area, const QString& file)
{
    Settle();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(file);
}

static void Shoot(frmMain& window, const QString& file)
{
    ShootArea(window.frameGeometry(), file);
}

// Shows the folder picker without its modal loop, takes its picture and cancels it.
static int ShootPicker(QFileDialog& dialog)
{
    dialog.show();
    ShootArea(dialog.frameGeometry(), g_pickerShot);
    dialog.hide();
    return QDialog::Rejected;
}

int main(int argc, char** argv)
{
    KestrineApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    frmMain window;
    window.ShowWindow();
    const char* names[] = {"database", "settings", "about"};
    for (int tab = 0; tab < 3; ++tab) {
        window.SSTab1->setTab(tab);
        Shoot(window, folder + QStringLiteral("/tab-%1.png").arg(QString::fromLatin1(names[tab])));
    }
    g_pickerShot = folder + QStringLiteral("/folder-picker.png");
    SetFolderDialogRunner(ShootPicker);
    window.SSTab1->setTab(1);
    window.cmdDataFolderBrowse->click();
    SetFolderDialogRunner(nullptr);

    if (argc > 3) {
        window.SSTab1->setTab(1);
        window.txtSiteAddress->setText(QString::fromLocal8Bit(argv[2]));
        window.cmdSaveSettings->click();
        window.SSTab1->setTab(0);
        const QStringList codes = QString::fromLocal8Bit(argv[3]).split(QLatin1Char(','));
        CountryListModel* list = window.CountryList();
        for (int row = 0; row < list->rowCount(); ++row)
            list->setTicked(row, codes.contains(list->code(row)));
        window.cmdStart->click();
        QEventLoop untilEnd;
        QObject::connect(window.Run(), &HarvestRun::runFinished, &untilEnd, &QEventLoop::quit);
        if (window.Run()->isRunning())
            untilEnd.exec();
        Shoot(window, folder + QStringLiteral("/tab-database-after-run.png"));
    }
    return 0;
}
