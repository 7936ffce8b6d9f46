// Runs through the window against the local town-lookup site with a small extract.
#include "WindowTestSupport.h"

#include "app/MessageSink.h"
#include "app/StatusPanels.h"
#include "app/frmMain.h"
#include "app/map/ExportFileChoice.h"
#include "countries/CountryListModel.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/model/ResultsModel.h"
#include "harvest/SiteProcess.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeView>

using namespace kestrine;
using namespace kestrine::test;

namespace {

QByteArray ReadAll(const QString& path)
{
    // A file that cannot be opened reads as the text "<missing>", so a comparison tells an absent
    // file from an empty one, which reads as no bytes.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void ClickRowOf(frmMain& window, const QString& code)
{
    CountryListModel* model = window.CountryList();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->code(row) == code) {
            // The view gives the rectangle in viewport coordinates, so the click goes to the
            // viewport and not to the view itself. The callers show the window first, so that the
            // list is laid out by the time the rectangle is asked for.
            const QRect rect = window.lvwCountries->visualRect(model->index(row, 0));
            QTest::mouseClick(window.lvwCountries->viewport(), Qt::LeftButton, {}, rect.center());
            // Without this return a successful click would go on through the loop and end in the
            // failure below, which stands for a code that no row has.
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row for ") + code));
}

QStringList PanelTexts(const frmMain& window)
{
    QStringList texts;
    // Panels are numbered from 1, and the texts come in the order status, country, query, cities,
    // all cities, queries, countries. The expected lists in the tests follow that order.
    for (int panel = 1; panel <= 7; ++panel)
        texts << window.StatusBar->panelText(panel);
    return texts;
}

} // namespace

// Drives the real main window through its buttons and compares panels, results list and written
// files. The site process is started once and shared; the test about fewer towns starts a second
// one of its own. Each test stores the site address and a subfolder of its own before it builds
// the window, starts a run, and lets the event loop turn until the run is over. A new test needs
// its own subfolder too, since files left by an earlier run change what Start does: it may offer
// to continue, make a backup or report fewer towns.
class FullRunTest : public QObject {
    Q_OBJECT

    SiteProcess site_;
    // Removed with everything in it when the test object is destroyed.
    QTemporaryDir output_;

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so none of them runs against a
        // site that did not start.
        QVERIFY2(site_.start({QStringLiteral("--data"), QStringLiteral(KESTRINE_TEST_EXTRACT)}), qPrintable(site_.why()));
    }

    void harvestOfTwoTickedCountries()
    {
        // Settings and recorder are declared before the window. Locals are destroyed in reverse
        // order, so both are still there while the window is torn down.
        IsolatedSettings settings;
        MessageRecorder messages;
        const QString folder = output_.path() + QStringLiteral("/run/");
        Store(QStringLiteral("SiteAddress"), site_.baseUrl());
        Store(QStringLiteral("OutputFolder"), folder);
        // The folder is made here because the test puts an earlier KY.txt in it before the run.
        // Tests without earlier files leave the creation to the program.
        QDir().mkpath(folder);
        QFile previous(folder + QStringLiteral("KY.txt"));
        QVERIFY(previous.open(QIODevice::WriteOnly));
        previous.write("previous KY\r\n");
        previous.close();

        frmMain window;
        window.ShowWindow();
        window.cmdCSVFormat->click(); // not saved: the run keeps the template in force
        ClickRowOf(window, QStringLiteral("LI"));
        ClickRowOf(window, QStringLiteral("KY"));
        window.cmdStart->click(); // starts the run and returns
        // Checked before the wait: a run that never started would satisfy "not running" at once.
        // The wait keeps the event loop turning, which the run needs to make progress.
        QVERIFY(window.Run()->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!window.Run()->isRunning(), 60000);

        // 52 queries for two countries are 26 each, ending with z*. "Cities" counts the last
        // country alone (11) and "All Cities" both (11 + 6 = 17). Liechtenstein stands here
        // although it was clicked first, so the order of the clicks is not the order of the run.
        QCOMPARE(PanelTexts(window), (QStringList{"Status: Ready", "Country: Liechtenstein", "Query: z*", "Cities: 11",
                                                  "All Cities: 17", "Queries: 52", "Countries: 2/2"}));
        QVERIFY(window.cmdStart->isEnabled());
        QVERIFY(!window.cmdPause->isEnabled());
        QVERIFY(!window.cmdStop->isEnabled());
        QVERIFY(window.cmdClearData->isEnabled());
        QVERIFY(messages.messages.isEmpty());

        // Each file holds one line per row of the results list, in the default template.
        const ResultsModel* results = window.Results();
        QCOMPARE(results->rowCount(), 17);
        QMap<QString, QByteArray> expected;
        for (int row = 0; row < results->rowCount(); ++row) {
            // The list shows country names while the files use codes. Two countries were run, so a
            // row that is not Liechtenstein belongs to KY.
            const QString code = results->text(row, ResultsModel::Country) == QStringLiteral("Liechtenstein")
                ? QStringLiteral("LI")
                : QStringLiteral("KY");
            QStringList fields{code};
            for (int column : {ResultsModel::Region, ResultsModel::County, ResultsModel::Latitude,
                               ResultsModel::Longitude, ResultsModel::Altitude})
                fields << results->text(row, column);
            // Lines are added in list order, so the comparison below checks the order within a
            // file as well as its content. A line has six fields, as in LI|Schaan|Schaan| followed
            // by latitude, longitude and altitude.
            expected[code] += fields.join(QLatin1Char('|')).toUtf8() + "\r\n";
        }
        // Fixes the sizes of the expectation itself (11 + 6 = 17 rows), so that a wrong split
        // between the countries shows here rather than as a difference between long texts.
        QCOMPARE(expected[QStringLiteral("LI")].count("\r\n"), 11);
        QCOMPARE(expected[QStringLiteral("KY")].count("\r\n"), 6);
        QCOMPARE(ReadAll(folder + QStringLiteral("LI.txt")), expected[QStringLiteral("LI")]);
        QCOMPARE(ReadAll(folder + QStringLiteral("KY.txt")), expected[QStringLiteral("KY")]);
        QCOMPARE(ReadAll(folder + QStringLiteral("KY.txt.bak")), QByteArray("previous KY\r\n"));
        QVERIFY(ReadAll(folder + QStringLiteral("LI.txt")).contains("LI|Schaan|Schaan|"));
        // The three are LI.txt, KY.txt and KY.txt.bak. LI had no earlier file and so gets no
        // backup, and a finished run leaves no working file of its own behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);

        window.cmdClearData->click();
        QCOMPARE(results->rowCount(), 0);
        QCOMPARE(PanelTexts(window), (QStringList{"Status: Ready", "Country: -", "Query: -", "Cities: 0",
                                                  "All Cities: 0", "Queries: 0", "Countries: 0/0"}));
    }

    // While paused no time left is told (none passes for the harvest), also
    // when a search in flight reports after the pause.
    void aPausedRunTellsNoTimeLeft()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        Store(QStringLiteral("SiteAddress"), site_.baseUrl());
        Store(QStringLiteral("OutputFolder"), output_.path() + QStringLiteral("/paused/"));
        frmMain window;
        window.ShowWindow();
        ClickRowOf(window, QStringLiteral("DE"));
        bool paused = false;
        connect(window.Results(), &QAbstractItemModel::rowsInserted, &window, [&] {
            if (!paused) {
                paused = true;
                // Posted to the event loop, so the click happens after the model has finished
                // reporting its new rows and not in the middle of that signal. The flag limits it
                // to the first insertion.
                QTimer::singleShot(0, window.cmdPause, &QPushButton::click);
            }
        });
        window.cmdStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(paused && window.Run()->Paused(), 60000);
        QTest::qWait(1500);
        // A paused run still counts as running; Paused() is what tells the two states apart.
        QVERIFY(window.Run()->isRunning());
        const QString tip = window.prgRun->toolTip();
        QVERIFY2(tip.endsWith(QStringLiteral("; paused.")) && !tip.contains(QStringLiteral("left")), qPrintable(tip));
        // Stopping must also work from the paused state, without resuming first.
        window.cmdStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Run()->isRunning(), 60000);
        QVERIFY(messages.messages.isEmpty());
    }

    void closingDuringARunStopsItAndKeepsEveryLine()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        const QString folder = output_.path() + QStringLiteral("/close/");
        Store(QStringLiteral("SiteAddress"), site_.baseUrl());
        Store(QStringLiteral("OutputFolder"), folder);

        frmMain window;
        window.ShowWindow();
        ClickRowOf(window, QStringLiteral("DE"));
        ClickRowOf(window, QStringLiteral("LI"));
        // As soon as the first rows arrive, from inside the run's event pump: a refresh
        // is refused (it would replace the list the run walks), then the window closes.
        bool closed = false;
        connect(window.Results(), &QAbstractItemModel::rowsInserted, &window, [&] {
            if (!closed) {
                closed = true;
                QTimer::singleShot(0, &window, [&] {
                    window.cmdRefreshCountries->click();
                    window.close();
                });
            }
        });
        window.cmdStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(closed && !window.isVisible(), 60000);

        // The close itself ended the run and closed the file.
        QVERIFY(!window.isVisible());
        QVERIFY(!window.Run()->isRunning());
        QVERIFY(Stored(QStringLiteral("MainLeft")) != QStringLiteral("<absent>")); // the unload ran
        const QByteArray lines = ReadAll(folder + QStringLiteral("DE.txt"));
        QVERIFY(lines.endsWith("\r\n"));
        // DE is the one country begun, so the whole results list is its rows and must match the
        // file line for line. Together with the line end checked above, this shows that no row was
        // lost and no line was cut short.
        QCOMPARE(lines.count("\r\n"), window.Results()->rowCount());
        QVERIFY(window.Results()->rowCount() < 1100); // it stopped early
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("LI.txt"))); // the next country was not begun
        // The five countries are still listed because the refresh was refused. The single message
        // below is that refusal; closing the window added none.
        QCOMPARE(window.CountryList()->rowCount(), 5);
        QCOMPARE(messages.messages.size(), 1);
        QVERIFY(messages.messages[0].text.contains(QStringLiteral("while a run is in progress")));
    }

    void startOffersToContinueAnUnfinishedHarvest()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        QStringList questions;
        // Stands in for the question box: it records the text and answers with the position of the
        // "Continue" button. If no button had that caption, indexOf would give -1.
        SetChoiceSink([&](const UserMessage& question, const Choices& choices) {
            questions << question.text;
            return int(choices.buttons.indexOf(QStringLiteral("Continue")));
        });
        // Runs on every way out, including the early return of a failed check. The sink refers to
        // a local list and must not stay installed after this function.
        const auto restore = qScopeGuard([] { SetChoiceSink(nullptr); });
        const QString folder = output_.path() + QStringLiteral("/continue/");
        Store(QStringLiteral("SiteAddress"), site_.baseUrl());
        Store(QStringLiteral("OutputFolder"), folder);

        frmMain window;
        window.ShowWindow();
        ClickRowOf(window, QStringLiteral("DE"));
        bool stopped = false;
        connect(window.Results(), &QAbstractItemModel::rowsInserted, &window, [&] {
            if (!stopped) {
                stopped = true;
                QTimer::singleShot(0, window.cmdStop, &QPushButton::click);
            }
        });
        window.cmdStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Run()->isRunning(), 60000);
        QVERIFY(stopped);
        // The first start found an empty folder, so there was nothing to ask about.
        QVERIFY(questions.isEmpty());

        window.cmdStart->click(); // continues the stopped harvest
        QTRY_VERIFY_WITH_TIMEOUT(!window.Run()->isRunning(), 60000);
        QCOMPARE(questions.size(), 1);
        // The town count may not begin with 0, so at least one town must have been kept; commas
        // are allowed for thousands, as in 1,024. The search is lower-case letters and a star,
        // such as b* or ba*. The pattern has no end anchor, so the text after the line break is
        // left open.
        static const QRegularExpression asked(QStringLiteral(
            "^The output folder holds an unfinished harvest of Germany \\(DE\\): [1-9][0-9,]* towns kept, next search "
            "\u201C[a-z]+\\*\u201D\\.\n"));
        QVERIFY2(asked.match(questions[0]).hasMatch(), qPrintable(questions[0]));
        const QByteArray continued = ReadAll(folder + QStringLiteral("DE.txt"));

        window.cmdStart->click(); // nothing unfinished now: a fresh harvest, no question
        QTRY_VERIFY_WITH_TIMEOUT(!window.Run()->isRunning(), 60000);
        QCOMPARE(questions.size(), 1);
        // The uninterrupted harvest gives the same bytes as the stopped and continued one, so no
        // town was lost or written twice where the two parts meet.
        QCOMPARE(ReadAll(folder + QStringLiteral("DE.txt")), continued);
        QVERIFY(messages.messages.isEmpty());
    }

    void theEndSaysWhenACountryGaveFewerTownsThanItsFile()
    {
        // A site that lists only KY: LI gives no towns, KY 6 where its file had 20.
        SiteProcess onlyKy;
        QVERIFY2(onlyKy.start({QStringLiteral("--data"), QStringLiteral(KESTRINE_TEST_EXTRACT),
                               QStringLiteral("--countries"), QStringLiteral("KY")}),
                 qPrintable(onlyKy.why()));
        IsolatedSettings settings;
        MessageRecorder messages;
        const QString folder = output_.path() + QStringLiteral("/fewer/");
        Store(QStringLiteral("SiteAddress"), onlyKy.baseUrl());
        Store(QStringLiteral("OutputFolder"), folder);
        QDir().mkpath(folder);
        QByteArray twenty;
        for (int i = 0; i < 20; ++i)
            twenty += "KY|R|Earlier " + QByteArray::number(i) + "|1|2|3\r\n";
        // The file is closed when the local object goes out of scope, so the bytes are in place
        // before the run looks at the folder.
        auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile file(folder + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        };
        // This one line has none of the template's fields and still counts as one town in the
        // message below, so the earlier harvest is measured by its lines.
        write(QStringLiteral("LI.txt"), "previous LI\r\n");
        write(QStringLiteral("KY.txt"), twenty);

        frmMain window;
        window.ShowWindow();
        ClickRowOf(window, QStringLiteral("LI"));
        ClickRowOf(window, QStringLiteral("KY"));
        window.cmdStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Run()->isRunning(), 60000);

        // Both countries are reported in one message when the run ends, not in one box per
        // country.
        QCOMPARE(messages.messages.size(), 1);
        const QString text = messages.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("KY: 6 towns where the previous harvest had 20, kept as KY.txt.bak\n"
                                                "LI: no towns where the previous harvest had 1, so LI.txt was kept "
                                                "as it was\n")),
                 qPrintable(text));
        QCOMPARE(messages.messages[0].icon, UserMessage::Icon::Warning);
        QFile li(folder + QStringLiteral("LI.txt"));
        QVERIFY(li.open(QIODevice::ReadOnly));
        QCOMPARE(li.readAll(), QByteArray("previous LI\r\n"));
        // LI.txt was never replaced, so it has no backup. KY.txt was replaced by the 6 new towns,
        // and its 20 earlier lines moved to the backup unchanged.
        QVERIFY(!QFile::exists(folder + QStringLiteral("LI.txt.bak")));
        QFile kyBackup(folder + QStringLiteral("KY.txt.bak"));
        QVERIFY(kyBackup.open(QIODevice::ReadOnly));
        QCOMPARE(kyBackup.readAll(), twenty);
    }

    void countersDescribeTheEmptyListAfterARunThatFailsAtOnce()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        const QString folder = output_.path() + QStringLiteral("/fails/");
        Store(QStringLiteral("SiteAddress"), site_.baseUrl());
        Store(QStringLiteral("OutputFolder"), folder);
        frmMain window;
        window.ShowWindow();
        ClickRowOf(window, QStringLiteral("LI"));
        window.cmdStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Run()->isRunning(), 60000);
        const int found = window.Results()->rowCount();
        // The first run has to find something; otherwise the zeros expected after the second run
        // would prove nothing.
        QVERIFY(found > 0);
        QCOMPARE(window.StatusBar->panelText(5), QStringLiteral("All Cities: %1").arg(found));

        // The site is gone: the next run fails at its first page.
        window.txtSiteAddress->setText(QStringLiteral("http://127.0.0.1:9"));
        // Saved before the start, since a run goes by the settings in force and not by what is
        // merely typed in the window.
        window.cmdSaveSettings->click();
        // Shortens the wait between attempts, so that the retries of a site that does not answer
        // end well within the time limit.
        window.Run()->setRetryPauseMs(10);
        window.cmdStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Run()->isRunning(), 60000);
        QVERIFY(window.Run()->lastFailure());
        QCOMPARE(window.Results()->rowCount(), 0);
        QCOMPARE(window.StatusBar->panelText(4), QStringLiteral("Cities: 0"));
        QCOMPARE(window.StatusBar->panelText(5), QStringLiteral("All Cities: 0"));
        QCOMPARE(messages.messages.size(), 1);
    }

    // Harvested in a template of the user's own (no preset reads it), then the
    // default put back in force: the export still reads every line.
    void exportReadsAHarvestWithTheTemplateItWasWrittenIn()
    {
        IsolatedSettings settings;
        MessageRecorder messages;
        const QString folder = output_.path() + QStringLiteral("/own/");
        Store(QStringLiteral("SiteAddress"), site_.baseUrl());
        Store(QStringLiteral("OutputFolder"), folder);
        frmMain window;
        window.ShowWindow();
        window.txtFormat->setPlainText(QStringLiteral("%County%;%Latitude%;%Longitude%"));
        window.cmdSaveSettings->click();
        ClickRowOf(window, QStringLiteral("LI"));
        window.cmdStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Run()->isRunning(), 60000);
        QCOMPARE(window.Results()->rowCount(), 11);
        // The template has two semicolons to a line, so 11 towns give 22.
        QCOMPARE(ReadAll(folder + QStringLiteral("LI.txt")).count(';'), 22); // written in that template
        window.cmdDefaultFormat->click();
        window.cmdSaveSettings->click();

        QTemporaryDir target;
        const QString output = target.filePath(QStringLiteral("towns.csv"));
        // Answers with a fixed path in place of the file dialog, which would otherwise wait for a
        // person.
        SetExportFileChooser([&](const QStringList&) { return output; });
        const auto restore = qScopeGuard([] { SetExportFileChooser({}); });
        window.cmdExport->click();
        // The export ends some time after the click, and its closing message is the sign to wait
        // for.
        QTRY_COMPARE_WITH_TIMEOUT(messages.messages.size(), 1, 30000);
        QCOMPARE(messages.messages[0].text,
                 QStringLiteral("Exported 11 towns to \"%1\".").arg(QDir::toNativeSeparators(output)));
        // Each town's line is preceded by the line end of the header or of the town before, so the
        // pattern matches once per town. The field after LI is empty because the harvest's
        // template held just county, latitude and longitude.
        QCOMPARE(ReadAll(output).count("\r\nLI,,"), 11); // a header, then one line per town
    }

    void aMessageBoxDuringARunLeavesItRunning()
    {
        // No MessageRecorder here, unlike in the other tests: the refusal has to appear as a real
        // box with an event loop of its own.
        IsolatedSettings settings;
        const QString folder = output_.path() + QStringLiteral("/box/");
        Store(QStringLiteral("SiteAddress"), site_.baseUrl());
        Store(QStringLiteral("OutputFolder"), folder);

        frmMain window;
        window.ShowWindow();
        ClickRowOf(window, QStringLiteral("DE"));
        // After the second search, Refresh is pressed: its refusal is a real modal box.
        qint32 atOpen = -1;
        qint32 atClose = -1;
        QString statusInBox;
        connect(window.Run(), &HarvestRun::queriesChanged, &window, [&](qint32 queries) {
            if (queries == 2 && atOpen < 0) {
                atOpen = queries;
                // Posted, so that the box opens from the event loop and not from inside the run's
                // signal, which could not return until the box was closed.
                QTimer::singleShot(0, &window, [&] { window.cmdRefreshCountries->click(); });
            }
            // Closed once the run has made ten more searches behind the box (or given up on).
            QWidget* box = QApplication::activeModalWidget();
            // With the box opened at query 2, the condition first holds at query 12. Setting
            // atClose then keeps later signals from closing and stopping again.
            if (box && atClose < 0 && queries >= atOpen + 10) {
                atClose = queries;
                statusInBox = window.StatusBar->panelText(1);
                QTimer::singleShot(0, box, &QWidget::close);
                QTimer::singleShot(0, window.Run(), &HarvestRun::Stop);
            }
        });
        // Last resort if the run stalls behind the box. The box's own event loop keeps the wait
        // below from reaching its time limit, so something inside that loop has to close it.
        QTimer::singleShot(60000, &window, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        window.cmdStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Run()->isRunning(), 60000);

        QCOMPARE(atOpen, 2);
        QCOMPARE(atClose, 12); // the counters kept moving while the box was open
        QCOMPARE(statusInBox, QStringLiteral("Status: Runing"));
        QCOMPARE(window.StatusBar->panelText(1), QStringLiteral("Status: Ready"));
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests in the order
// they are declared, after initTestCase.
QTEST_MAIN(FullRunTest)
#include "FullRunTest.moc"
