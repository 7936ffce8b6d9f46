// Load and unload sequences of the main window.
#include "WindowTestSupport.h"

#include "app/RunControls.h"
#include "app/RunProgressText.h"
#include "app/ScreenPlacement.h"
#include "app/StatusPanels.h"
#include "app/TabControl.h"
#include "app/Twips.h"
#include "app/frmMain.h"
#include "app/AccessKeys.h"
#include "settings/SqliteConnection.h"
#include "settings/mGeneral.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStyle>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

using namespace kestrine;
using namespace kestrine::test;

namespace {
// Qt Test cases that open the main window against a private settings store and check what load,
// show and close do to the widgets, the store and the messages told to the user. A case seeds the
// store with Store, builds the window, lets it load, and reads the outcome from its public widgets
// or back through Stored. Positions and sizes are kept in the store as twips while the window
// works in pixels, so expectations pass through the conversion helpers. A few cases call the
// placement and wording functions directly, with no window at all.
const QString kDefaultTemplate = QStringLiteral("%Country%|%Region%|%County%|%Latitude%|%Longitude%|%Altitude%");
}

// In the cases that open a window, the settings object is declared before it. C++ destroys locals
// in reverse order, so the window goes away while its isolated store is still in place. Values
// must be stored before Load or ShowWindow runs, since that is when the window takes them up.
class LifecycleTest : public QObject {
    Q_OBJECT

private slots:
    void firstStartUsesDefaultsAndWritesNothing()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        // A data folder left by an earlier run would satisfy the isDir check below even if Load
        // made nothing, so it is removed first.
        QDir(AppFolder() + QStringLiteral("data")).removeRecursively();

        frmMain window;
        window.Load();

        QCOMPARE(window.pos(), QPoint(TwipsToPixelsX(1000), TwipsToPixelsY(1000)));
        QCOMPARE(window.txtFormat->toPlainText(),
                 QStringLiteral("%Country%|%Region%|%County%|%Latitude%|%Longitude%|%Altitude%"));
        QCOMPARE(window.txtDataFolder->text(), AppFolder() + QStringLiteral("data/"));
        QVERIFY(QFileInfo(AppFolder() + QStringLiteral("data")).isDir());
        // Stored gives "<absent>" for a key that is not in the store. This separates a default
        // that is merely shown from one that Load has written back.
        for (const char* name : {"MainLeft", "MainTop", "MainWidth", "MainHeight", "OutputFormat", "OutputFolder",
                                 "SiteAddress"})
            QCOMPARE(Stored(QString::fromLatin1(name)), QStringLiteral("<absent>"));

        QCOMPARE(window.SSTab1->tab(), 0);
        QVERIFY(window.cmdStart->isEnabled());
        QVERIFY(!window.cmdPause->isEnabled());
        QVERIFY(!window.cmdStop->isEnabled());
        // Clear Data starts disabled here, unlike the idle state after a run, where it is enabled.
        QVERIFY(!window.cmdClearData->isEnabled());
        QCOMPARE(Caption(window.cmdPause), QStringLiteral("Pause"));

        const QStringList idle = {"Status: Ready", "Country: -",    "Query: -",     "Cities: 0",
                                  "All Cities: 0", "Queries: 0",    "Countries: 0/0"};
        // Panels are numbered from 1 and the list from 0, so panel 7 is compared with idle[6],
        // "Countries: 0/0".
        for (int panel = 1; panel <= 7; ++panel)
            QCOMPARE(window.StatusBar->panelText(panel), idle[panel - 1]);

        QCOMPARE(window.lblVersion->text(), QStringLiteral("Version 2.0.0"));
        // The country file beside the program has five countries; the list shows them.
        QCOMPARE(window.lvwCountries->model()->rowCount(), 5);
        QCOMPARE(window.lvwCountries->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Country"));
        // The single column takes the whole width of the list widget.
        QCOMPARE(window.lvwCountries->header()->sectionSize(0), window.lvwCountries->width());
        const QStringList headers = {"#", "Country", "Region (State)", "County (City)", "Latitude", "Longitude",
                                     "Altitude"};
        // Widths are in twips and run parallel to the headers: index 1 pairs "Country" with 1500.
        // A column added or moved must change both arrays and the two counts of 7.
        const int widths[] = {1000, 1500, 1500, 1500, 1000, 1000, 1000};
        QCOMPARE(window.lvwData->model()->columnCount(), 7);
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(window.lvwData->model()->headerData(column, Qt::Horizontal).toString(), headers[column]);
            QCOMPARE(window.lvwData->header()->sectionSize(column), TwipsToPixelsX(widths[column]));
        }
        QVERIFY(messages.messages.isEmpty());
    }

    void windowFrameIsFixedWithMinimiseAndClose()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        frmMain window;
        window.Load();
        QCOMPARE(window.windowTitle(), QStringLiteral("Kestrine"));
        QCOMPARE(window.size(), QSize(TwipsToPixelsX(12765), TwipsToPixelsY(7500)));
        // With equal minimum and maximum sizes there is no other size the user could drag the
        // window to.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!window.windowIcon().isNull());
    }

    // The inner block destroys the first window before the second is built, so the second can know
    // the position only from the store. Both share one settings object, which therefore has to
    // live outside the block.
    void closeWritesGeometryAndTheNextStartComesBackThere()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        QPoint placed;
        {
            frmMain window;
            window.ShowWindow();
            window.move(2000, 120); // on the second screen
            // Pending events are handled before the position is read, so that placed holds where
            // the window really ended up and not just what was asked for.
            QCoreApplication::processEvents();
            placed = window.frameGeometry().topLeft();
            QVERIFY(window.close());
            QCOMPARE(Stored(QStringLiteral("MainLeft")).toDouble(), PixelsToTwipsX(placed.x()));
            QCOMPARE(Stored(QStringLiteral("MainTop")).toDouble(), PixelsToTwipsY(placed.y()));
            // Width and height are compared as whole twips, so a fraction in the stored text does
            // not matter. They include the window frame, unlike size().
            QCOMPARE(qRound(Stored(QStringLiteral("MainWidth")).toDouble()),
                     qRound(PixelsToTwipsX(window.frameGeometry().width())));
            QCOMPARE(qRound(Stored(QStringLiteral("MainHeight")).toDouble()),
                     qRound(PixelsToTwipsY(window.frameGeometry().height())));
        }
        frmMain again;
        again.Load();
        QCOMPARE(again.pos(), placed);
        QVERIFY(messages.messages.isEmpty());
    }

    void minimisedCloseWritesNothing()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        // The seeded value would be overwritten by a wrong write, and the missing MainWidth would
        // appear. The two checks at the end cover both ways of writing.
        Store(QStringLiteral("MainLeft"), QStringLiteral("2000"));
        frmMain window;
        window.ShowWindow();
        window.showMinimized();
        QCoreApplication::processEvents();
        QVERIFY(window.isMinimized());
        // The move makes the window's position differ from the stored 2000, so a write at close
        // could not go unnoticed by storing the same value.
        window.move(10, 10);
        QVERIFY(window.close());
        QCOMPARE(Stored(QStringLiteral("MainLeft")), QStringLiteral("2000"));
        QCOMPARE(Stored(QStringLiteral("MainWidth")), QStringLiteral("<absent>"));
    }

    // The test screens: 1920x1080 at 0,0 and 1280x1024 right of it. An expected x or y
    // marked as an edge is the screen's right or bottom edge: the window ends there.
    void storedPositionOffTheScreensMovesOntoTheNearestScreen_data()
    {
        QTest::addColumn<QPoint>("stored");
        QTest::addColumn<QPoint>("expected");
        QTest::addColumn<bool>("rightEdge");
        QTest::addColumn<bool>("bottomEdge");
        QTest::newRow("on the first screen") << QPoint(300, 200) << QPoint(300, 200) << false << false;
        QTest::newRow("on the second screen") << QPoint(2100, 300) << QPoint(2100, 300) << false << false;
        QTest::newRow("across both screens") << QPoint(1700, 300) << QPoint(1700, 300) << false << false;
        QTest::newRow("past the left edge") << QPoint(-45, 120) << QPoint(0, 120) << false << false;
        QTest::newRow("above the top") << QPoint(100, -5000) << QPoint(100, 0) << false << false;
        QTest::newRow("far right of every screen") << QPoint(9000, 100) << QPoint(3200, 100) << true << false;
        QTest::newRow("past the first screen's bottom") << QPoint(100, 1000) << QPoint(100, 1080) << false << true;
        QTest::newRow("below the second screen") << QPoint(2600, 1100) << QPoint(3200, 1024) << true << true;
        QTest::newRow("nearer the first screen") << QPoint(2100, 1500) << QPoint(1920, 1080) << true << true;
    }

    void storedPositionOffTheScreensMovesOntoTheNearestScreen()
    {
        QFETCH(QPoint, stored);
        QFETCH(QPoint, expected);
        QFETCH(bool, rightEdge);
        QFETCH(bool, bottomEdge);
        IsolatedSettings settings;
        MessageRecorder messages;
        // The rows are in pixels, but the store holds twips.
        Store(QStringLiteral("MainLeft"), QString::number(PixelsToTwipsX(stored.x())));
        Store(QStringLiteral("MainTop"), QString::number(PixelsToTwipsY(stored.y())));
        frmMain window;
        window.Load();
        // The outer size is read from the loaded window, so the edge rows hold whatever frame the
        // platform adds.
        const QSize size = window.frameGeometry().size();
        QCOMPARE(window.pos(), QPoint(rightEdge ? expected.x() - size.width() : expected.x(),
                                      bottomEdge ? expected.y() - size.height() : expected.y()));
    }

    // Screen and frame are given as plain numbers, so the result does not depend on the
    // decorations of the platform running the test. The frame makes the outer size 859x528: 851 +
    // 4 + 4 by 500 + 24 + 4.
    void placementCountsTheFrameAndTitleBar()
    {
        // 1024x768, the window's client 851x500 and a frame of 4 px with a 24 px title bar.
        const QList<QRect> screen{QRect(0, 0, 1024, 768)};
        const QSize client(851, 500);
        const QMargins frame(4, 24, 4, 4);
        // Stored where the client fits but the framed window would end 20 px below the screen.
        const QPoint stored(100, 260);
        // The client alone ends at row 759 and would fit. Only the 528 px outer height, reaching
        // 260 + 528 = 788, forces a move, so ignoring the frame would fail the next check.
        QVERIFY(QRect(stored, client).bottom() < 768);
        const QPoint placed = PlaceFramedOnScreens(stored, client, frame, screen);
        QCOMPARE(placed, QPoint(100, 768 - 528));
        // QRect::bottom() is the last row inside the rectangle: 240 + 528 - 1 = 767, the last row
        // of the screen.
        QCOMPARE(QRect(placed, client.grownBy(frame)).bottom(), 767);
        // A framed window that fits stays where it was.
        QCOMPARE(PlaceFramedOnScreens(QPoint(100, 200), client, frame, screen), QPoint(100, 200));
    }

    // The run tells its phase and state; the window words them.
    void runPhaseIsWordedForTheStatusPanelAndTheButtonsFollowTheRun()
    {
        QCOMPARE(RunStatusText(RunPhase::Running, {}), QStringLiteral("Runing"));
        QCOMPARE(RunStatusText(RunPhase::Pausing, {}), QStringLiteral("Pausing"));
        QCOMPARE(RunStatusText(RunPhase::Stopping, {}), QStringLiteral("Stopping"));
        QCOMPARE(RunStatusText(RunPhase::Ready, {}), QStringLiteral("Ready"));
        // Only the time of day appears in the text; the date is passed but not shown.
        QCOMPARE(RunStatusText(RunPhase::WaitingForSite, QDateTime(QDate(2026, 1, 2), QTime(13, 4, 5))),
                 QStringLiteral("Waiting until 13:04:05: the site asked for a pause"));
        // Each row gives the run's two flags and the buttons expected for them. The first two rows
        // differ only in the caption: pausing a run leaves the same buttons enabled and turns
        // "Pause" into "Resume".
        const struct {
            bool running, paused;
            RunButtons shown;
        } states[] = {
            {true, false, {false, true, true, false, QStringLiteral("Pause")}},
            {true, true, {false, true, true, false, QStringLiteral("Resume")}},
            {false, false, {true, false, false, true, QStringLiteral("Pause")}}, // Clear Data stays enabled
        };
        for (const auto& s : states)
            QVERIFY2(RunButtons::For(s.running, s.paused) == s.shown, qPrintable(s.shown.pauseCaption));
        // IdleAfterLoad is a separate state because For(false, false) describes the idle window
        // after a run, with Clear Data enabled.
        QVERIFY(!RunButtons::IdleAfterLoad().clearDataEnabled);
    }

    // The arguments are the share done, the share already done when this run began, the elapsed
    // milliseconds and, optionally, whether the run is paused. Time left is the remaining share at
    // this run's own pace. For the resumed run, 0.75 - 0.5 = 0.25 took 10 s and 0.25 remains, so
    // 10 s are left; counting from zero would give about 3 s.
    void progressTipGivesTheShareAndTheTimeLeft()
    {
        // With nothing done there is no pace to reckon from, so the text says the time is not
        // known.
        QCOMPARE(RunProgressText(0.0, 0.0, 0), QStringLiteral("Harvest 0% done; time left not known yet."));
        // A quarter took 60 s, so the other three quarters take 180 s, shown as 3 min 0 s.
        QCOMPARE(RunProgressText(0.25, 0.0, 60000), QStringLiteral("Harvest 25% done; about 3 min 0 s left."));
        // A resumed run counts only what it did itself.
        QCOMPARE(RunProgressText(0.75, 0.5, 10000), QStringLiteral("Harvest 75% done; about 10 s left."));
        // Half took 7200 s, so as much again is left. From an hour up the text gives hours and
        // minutes and drops the seconds.
        QCOMPARE(RunProgressText(0.5, 0.0, 7200000), QStringLiteral("Harvest 50% done; about 2 h 0 min left."));
        QCOMPARE(RunProgressText(1.0, 0.0, 5000), QStringLiteral("Harvest 100% done."));
        // While paused no time counts down.
        QCOMPARE(RunProgressText(0.37, 0.1, 60000, true), QStringLiteral("Harvest 37% done; paused."));
        // The bar is tall enough to see, inside the tab's frame, clear of the lists.
        IsolatedSettings settings;
        MessageRecorder messages;
        frmMain window;
        window.Load();
        QVERIFY(window.prgRun->height() >= 8);
        // The widgets can have different parents, so their rectangles are mapped into window
        // coordinates before they are compared.
        const QRect bar(window.prgRun->mapTo(&window, QPoint(0, 0)), window.prgRun->size());
        const QRect frame(window.Frame1->mapTo(&window, QPoint(0, 0)), window.Frame1->size());
        QVERIFY2(frame.contains(bar), qPrintable(QStringLiteral("bar %1,%2 %3x%4").arg(bar.x()).arg(bar.y()).arg(bar.width()).arg(bar.height())));
        QVERIFY(bar.bottom() < window.SSTab1->geometry().bottom() - 2); // above the tab control's edge
        // The casts give the braced list one element type; two different widget pointer types
        // would not deduce.
        for (const QWidget* list : {static_cast<QWidget*>(window.lvwCountries), static_cast<QWidget*>(window.lvwData)})
            QVERIFY(!QRect(list->mapTo(&window, QPoint(0, 0)), list->size()).intersects(bar));
        // Emptied with the list.
        emit window.Run()->progressChanged(0.37);
        // The bar counts in thousandths, so a share of 0.37 becomes 370.
        QCOMPARE(window.prgRun->value(), 370);
        window.Run()->ClearResults();
        QCOMPARE(window.prgRun->value(), 0);
        // The tip has to be renewed along with the bar, or it would go on reporting the cleared
        // run.
        QVERIFY2(!window.prgRun->toolTip().contains(QStringLiteral("37%")), qPrintable(window.prgRun->toolTip()));
    }

    // Each coordinate falls back by itself: the unreadable left becomes 1000 while the valid top
    // of 3000 is kept.
    void storedPositionThatIsNoNumberFallsBackToTheDefault()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        Store(QStringLiteral("MainLeft"), QStringLiteral("left"));
        Store(QStringLiteral("MainTop"), QStringLiteral("3000"));
        frmMain window;
        window.Load();
        QCOMPARE(window.pos(), QPoint(TwipsToPixelsX(1000), TwipsToPixelsY(3000)));
        QVERIFY(window.loaded());
    }

    void outputFolderThatCannotBeMadeIsToldAndTheWindowOpens()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The path runs through a regular file, so the folder cannot be created whatever rights
        // the test runs with.
        const QString folder = dir.filePath(QStringLiteral("file/out/"));
        Store(QStringLiteral("OutputFolder"), folder);

        // The box comes once the window has its look (a box's palette is the application's);
        // an earlier case's look is taken away first.
        QApplication::setPalette(QApplication::style()->standardPalette());
        // Starts as an invalid colour, so the final comparison fails if no message ever arrives.
        QColor boxColour;
        // This sink takes over the messages, so it must append them to the recorder itself for the
        // checks below. It also notes the window colour in force at the moment the message is
        // told.
        SetMessageSink([&](const UserMessage& m) {
            messages.messages.append(m);
            boxColour = QApplication::palette().color(QPalette::Window);
        });
        frmMain window;
        window.ShowWindow();
        QVERIFY(window.isVisible());
        // The configured folder stays as it was stored, even though it could not be made.
        QCOMPARE(window.OutputFolder(), folder);
        QCOMPARE(window.SSTab1->tab(), 0);
        QCOMPARE(messages.messages.size(), 1);
        QVERIFY(messages.messages[0].text.contains(folder));
        QVERIFY(messages.messages[0].text.contains(QStringLiteral("Settings tab")));
        QVERIFY(!messages.messages[0].text.contains(u'\n')); // one sentence
        QCOMPARE(boxColour, QApplication::palette().color(QPalette::Window)); // the look the load put in place
    }

    // A damaged store is moved aside, kept, and told at start; the window
    // starts with the defaults and its close writes a new store.
    void damagedStoreIsSetAsideAndToldAtStart()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        const QString store = settings.path() + QStringLiteral("/Kestrine/registry.sqlite3");
        // Opening a QFile for writing does not create missing folders, so the store's folder is
        // made first.
        QVERIFY(QDir().mkpath(settings.path() + QStringLiteral("/Kestrine")));
        // An SQLite file begins with a fixed header text, which these repeated bytes do not match,
        // so the file cannot be opened as a database.
        const QByteArray garbage(5000, '\x17');
        {
            // The block closes the file, which flushes the bytes to disk before the window looks
            // at the store.
            QFile file(store);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        {
            frmMain window;
            window.ShowWindow();
            QCOMPARE(messages.messages.size(), 1);
            const QString text = messages.messages[0].text;
            // The end of the kept file's name varies, so it is found by pattern, and the message
            // must then contain that exact name.
            const QStringList kept = QDir(settings.path() + QStringLiteral("/Kestrine"))
                                         .entryList({QStringLiteral("registry.sqlite3.damaged-*")}, QDir::Files);
            QCOMPARE(kept.size(), 1);
            QVERIFY2(text.contains(kept[0]) && text.contains(QStringLiteral("default settings")), qPrintable(text));
            QFile keptFile(settings.path() + QStringLiteral("/Kestrine/") + kept[0]);
            QVERIFY(keptFile.open(QIODevice::ReadOnly));
            QCOMPARE(keptFile.readAll(), garbage);
            QCOMPARE(window.txtFormat->toPlainText(), kDefaultTemplate);
            QVERIFY(window.close());
        }
        // Checked again after the window is gone: neither the close nor the destruction adds a
        // second message.
        QCOMPARE(messages.messages.size(), 1);
        QVERIFY(Stored(QStringLiteral("MainLeft")) != QStringLiteral("<absent>"));
    }

    // Another program keeps the store locked: the window opens after a short
    // wait, says that settings cannot be saved now, and writes nothing.
    void lockedStoreIsToldAtStartAndKeptAsItIs()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        // These writes also create the database file, which the holder below then opens as an
        // existing one.
        Store(QStringLiteral("OutputFormat"), QStringLiteral("%Country%;mine"));
        Store(QStringLiteral("MainLeft"), QStringLiteral("2000"));
        {
            // Declared before the window and so destroyed after it: the lock covers the window's
            // whole life, including its close.
            SqliteConnection holder;
            QCOMPARE(holder.open(settings.path() + QStringLiteral("/Kestrine/registry.sqlite3"),
                                 SqliteConnection::Mode::ReadExisting, 1000),
                     0);
            // In exclusive locking mode a connection keeps its locks when a transaction ends, and
            // BEGIN EXCLUSIVE takes the lock at once instead of at the first write.
            QCOMPARE(holder.exec("PRAGMA locking_mode = EXCLUSIVE"), 0);
            QCOMPARE(holder.exec("BEGIN EXCLUSIVE"), 0);
            QCOMPARE(holder.exec("SELECT count(*) FROM sqlite_master"), 0);

            QElapsedTimer started;
            started.start();
            frmMain window;
            window.ShowWindow();
            QVERIFY2(started.elapsed() < 6000, "a bounded wait");
            QCOMPARE(messages.messages.size(), 1);
            QVERIFY2(messages.messages[0].text.contains(QStringLiteral("cannot be saved in this session")),
                     qPrintable(messages.messages[0].text));
            // The stored template cannot be read under the lock, so the default is shown instead
            // of the "mine" value.
            QCOMPARE(window.txtFormat->toPlainText(), kDefaultTemplate);
            window.move(300, 300);
            QVERIFY(window.close());
            QCOMPARE(messages.messages.size(), 1); // the close says nothing more
        }
        // Read only after the block, when the holder is gone and the store can be opened again.
        QCOMPARE(Stored(QStringLiteral("OutputFormat")), QStringLiteral("%Country%;mine"));
        QCOMPARE(Stored(QStringLiteral("MainLeft")), QStringLiteral("2000"));
        QCOMPARE(Stored(QStringLiteral("MainWidth")), QStringLiteral("<absent>"));
    }

    // The window loads from a usable store first, and the store's folder is replaced only
    // afterwards, so the single message can come only from the close.
    void failingSettingsWriteAtCloseIsToldAndTheWindowCloses()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        frmMain window;
        window.ShowWindow();
        // A file where the store's folder must be: no write can succeed.
        QFile blocker(settings.path() + QStringLiteral("/Kestrine"));
        // The folder has to go before the blocker is opened, because a file cannot be created
        // under the name of an existing directory.
        QDir(settings.path() + QStringLiteral("/Kestrine")).removeRecursively();
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        // One message is told, although a normal close stores four geometry values.
        QCOMPARE(messages.messages.size(), 1);
        QVERIFY(messages.messages[0].text.contains(QStringLiteral("registry.sqlite3")));
    }
};

// Generates main(), which creates the application object the widgets need and runs the private
// slots as cases. The .moc include that follows is needed because the Q_OBJECT class is defined in
// a source file, not a header.
QTEST_MAIN(LifecycleTest)
#include "LifecycleTest.moc"
