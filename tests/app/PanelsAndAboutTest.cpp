// Status panel procedures, the country list's clicks and buttons, the About tab.
#include "app/WindowSuite.h"

#include "app/LinkLabel.h"
#include "app/StatusPanels.h"
#include "app/TabControl.h"
#include "app/Twips.h"
#include "KestrineConfig.h"
#include "app/frmMain.h"
#include "app/AccessKeys.h"
#include "countries/CountryListModel.h"
#include "harvest/run/HarvestRun.h"
#include "settings/mGeneral.h"
#include "shell/mShell.h"
#include "support/TestHttpServer.h"

#include <chrono>
#include <thread>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QScopeGuard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

using namespace kestrine;
using namespace kestrine::test;

namespace {
// Filled in click order and compared as a whole list, so a missing, doubled or swapped call shows.
// It is file-wide and outlives a case, so a test clears it before its clicks.
QStringList g_opened;
bool RecordOpen(const QString& address)
{
    g_opened.append(address);
    return false; // as if no program were registered: nothing may be shown
}
} // namespace

// Qt Test runs init before and cleanup after each private slot and each data row, so a case starts
// from a newly opened window and may change tabs, ticks and texts freely. Anything set outside the
// window, such as the URL opener or the country file, has to be put back by hand.
class PanelsAndAboutTest : public WindowSuite {
    Q_OBJECT

private slots:
    void init()
    {
        openWindow();
    }
    void cleanup()
    {
        closeWindow();
        // The opener is set through a free function and would outlast the window. It is taken out
        // here and not at the end of the test, because a failing QCOMPARE returns from the test
        // early while cleanup still runs.
        SetUrlOpener(nullptr);
    }

    void panelsLieSideBySideAndShowLargeValuesWhole()
    {
        // Left to right, each starting where the one before ends, within the bar.
        int left = 0;
        // Panels are numbered from 1, so the loop includes PanelCount itself.
        for (int panel = 1; panel <= StatusPanels::PanelCount; ++panel) {
            const QLabel* label = window_->StatusBar->panel(panel);
            // One pixel of slack allows for rounding. For panel 1 left is still 0, so the row must
            // also begin at the bar's own left edge.
            QVERIFY(qAbs(label->x() - left) <= 1);
            // QRect::right() is the last pixel inside the rectangle, so the next panel starts one
            // further: x 0 and width 100 give right() 99 and a next start of 100.
            left = label->geometry().right() + 1;
        }
        // After the loop left holds the end of the last panel.
        QVERIFY(left <= window_->StatusBar->width());
        QCOMPARE(window_->StatusBar->geometry().bottom(), window_->rect().bottom());

        // A large country's numbers fit their panels.
        window_->UpdateStatus(QStringLiteral("Stopping"));
        window_->UpdateQuery(QStringLiteral("abcd*"));
        window_->UpdateCities(99999);
        window_->UpdateQueries(99999);
        window_->UpdateCountriesDone(250);
        // Panels 2 and 5 are left out because this case sets neither a country nor a total.
        for (int panel : {1, 3, 4, 6, 7}) {
            const QLabel* label = window_->StatusBar->panel(panel);
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) < label->width(),
                     qPrintable(label->text()));
        }
    }

    void panelsGrowForTheirNumbersAndTheStatusGivesWay_data()
    {
        // One row fills the four number panels in order, so values[0] belongs to panel 4 and
        // values[3] to panel 7.
        QTest::addColumn<QList<int>>("values"); // panels 4, 5, 6, 7
        QTest::newRow("idle") << QList<int>{0, 0, 0, 0};
        QTest::newRow("whole world") << QList<int>{128750, 128750, 45210, 245};
        // The negative total is the longest text an int of this size can give, 11 characters with
        // its sign against 10 for the positive limit.
        QTest::newRow("largest") << QList<int>{2147483647, -2147483647, 2147483647, 2147483647};
    }

    void panelsGrowForTheirNumbersAndTheStatusGivesWay()
    {
        QFETCH(QList<int>, values);
        window_->UpdateStatus(QStringLiteral("Runing"));
        window_->UpdateQuery(QStringLiteral("abcdefgh*"));
        window_->UpdateCities(values[0]);
        window_->UpdateTotalFound(values[1]);
        window_->UpdateQueries(values[2]);
        window_->UpdateCountriesDone(values[3]);
        const StatusPanels* bar = window_->StatusBar;
        // Each number is shown whole: its panel is at least as wide as its text needs.
        for (int panel = 2; panel <= StatusPanels::PanelCount; ++panel) {
            const QLabel* label = bar->panel(panel);
            // sizeHint() counts the label's margins and frame besides the text, so this asks for
            // more room than the bare text width. Panel 1 is left out of the loop, as it is the
            // one that may shrink.
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            // The designed minimum in twips: 3000 for panel 2, 1440 for panel 3, 2000 for panel 7
            // and 1400 for panels 4 to 6.
            QVERIFY2(label->width() >= TwipsToPixelsX(panel == 2 ? 3000 : panel == 3 ? 1440 : panel == 7 ? 2000 : 1400),
                     qPrintable(label->text())); // never narrower than designed
        }
        // Side by side, and the seven still end where the designed ones end.
        for (int panel = 2; panel <= StatusPanels::PanelCount; ++panel)
            QVERIFY(bar->panel(panel)->x() > bar->panel(panel - 1)->geometry().right());
        // The designed widths of all seven panels plus 15 and 60, which makes 12745 twips. They
        // are added before converting, so the sum is rounded once and not panel by panel.
        const int designedEnd = TwipsToPixelsX(15 + 2030 + 3000 + 1440 + 1400 * 3 + 2000 + 60);
        // The panels are converted one at a time, so their end may differ from the converted sum
        // by up to two pixels. With the numbers at their largest, this holds only if panel 1 gives
        // up the width the others gained.
        QVERIFY(qAbs(bar->panel(7)->geometry().right() + 1 - designedEnd) <= 2);
        // Panel 1 has an upper limit and no lower one here: it may give width away but must not
        // grow past its designed 2030 twips.
        QVERIFY(bar->panel(1)->width() <= TwipsToPixelsX(2030) + 1);
    }

    void queryOfASignIsQuoted()
    {
        const QStringList shown{"Query: -", "Query: *", "Query: ab*", "Query: \u201C-*\u201D", "Query: \u201C'*\u201D"};
        const QStringList given{"-", "*", "ab*", "-*", "'*"};
        for (int i = 0; i < given.size(); ++i) {
            window_->UpdateQuery(given[i]);
            QCOMPARE(window_->StatusBar->panelText(3), shown[i]);
        }
    }

    void keyboardSwitchesTabsAndShowsAccessKeys()
    {
        window_->activateWindow();
        // Without an active window QApplication::focusWidget() is null, and the loop below sends
        // its keys to that widget.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        // The expected tab numbers below count from this tab, with the focus on a control inside
        // it.
        window_->SSTab1->setTab(0);
        window_->lvwCountries->setFocus();
        // Ctrl+Tab and Ctrl+Page Down forward, with Shift or Page Up back, wrapping round.
        const struct {
            // Qt delivers Shift+Tab as Key_Backtab, so the last row uses that key together with
            // the Shift modifier.
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int tab;
        } presses[] = {
            {Qt::Key_Tab, Qt::ControlModifier, 1},
            {Qt::Key_PageDown, Qt::ControlModifier, 2},
            {Qt::Key_PageDown, Qt::ControlModifier, 3},
            {Qt::Key_Tab, Qt::ControlModifier, 0},
            {Qt::Key_PageUp, Qt::ControlModifier, 3},
            {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        };
        // Each press starts from the tab the one before left in front: 0, 1, 2, 3, 0, 3, 2. The
        // rows therefore cannot be reordered or dropped singly.
        for (const auto& press : presses) {
            // Read anew on each turn, since the press before moved the focus to another tab's
            // control.
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::keyClick(focus, press.key, press.modifiers);
            QCOMPARE(window_->SSTab1->tab(), press.tab);
            // The focus follows into the tab in front.
            QVERIFY(QApplication::focusWidget());
            // isAncestorOf() is false for the frame itself, so the focus has to be on a control
            // within it.
            QVERIFY(window_->SSTab1->frame(press.tab)->isAncestorOf(QApplication::focusWidget()));
        }
        // From the template box too.
        window_->SSTab1->setTab(1);
        // A text box may use the Tab key for itself, so the switch has to work from here as well:
        // from tab 1 on to tab 2.
        window_->txtFormat->setFocus();
        QTest::keyClick(window_->txtFormat, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(window_->SSTab1->tab(), 2);

        // Each button with a key underlines its letter; the caption is otherwise as designed.
        const struct {
            QPushButton* button;
            // The expected text with its ampersand, which marks the letter that works with Alt. It
            // is read as UTF-8 because of the ellipsis in the Export caption.
            const char* shown;
        } keyed[] = {{window_->cmdStart, "&Start"},           {window_->cmdStop, "S&top"},
                     {window_->cmdSelectAllCountries, "Select &All"}, {window_->cmdDeSelectAllCountries, "Select &None"},
                     {window_->cmdSaveSettings, "&Save Changes"}, {window_->cmdCSVFormat, "CS&V Format"},
                     {window_->cmdExport, "&Export\u2026"},       {window_->cmdPause, "&Pause"}};
        for (const auto& k : keyed)
            QCOMPARE(k.button->text(), QString::fromUtf8(k.shown));
    }

    void everyControlTellsWhatItDoesAndAltKeysPressButtons()
    {
        // Collects the names of all controls without a tip, so one failing run lists them
        // together.
        QStringList silent;
        QList<QWidget*> controls;
        for (QWidget* frame : {window_->Frame1, window_->Frame2, window_->Frame3, window_->Frame4})
            controls += frame->findChildren<QWidget*>();
        for (QWidget* control : controls) {
            // A spin box's own line edit is part of the box, which carries the tip.
            const bool partOfSpinBox = qobject_cast<QAbstractSpinBox*>(control->parentWidget()) != nullptr;
            // QAbstractButton takes in check boxes as well as push buttons. Plain labels and
            // containers match none of these types and need no tip.
            const bool needsTip = qobject_cast<QAbstractButton*>(control)
                || (qobject_cast<QLineEdit*>(control) && !partOfSpinBox) || qobject_cast<QAbstractSpinBox*>(control)
                || qobject_cast<QComboBox*>(control) || qobject_cast<QPlainTextEdit*>(control)
                || qobject_cast<QTreeView*>(control) || qobject_cast<LinkLabel*>(control);
            if (needsTip && control->toolTip().isEmpty())
                silent << control->objectName();
        }
        for (int panel = 1; panel <= StatusPanels::PanelCount; ++panel)
            if (window_->StatusBar->panel(panel)->toolTip().isEmpty())
                silent << QStringLiteral("panel %1").arg(panel);
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(u' ')));

        // Start and Refresh name the site they talk to, also after it changed.
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        // Start and Save Changes both have S as their letter, so the Settings tab must be in front
        // for Alt+S to reach Save Changes.
        window_->SSTab1->setTab(1);
        window_->txtSiteAddress->setText(QStringLiteral("http://127.0.0.1:1234"));
        QTest::keyClick(window_->txtSiteAddress, Qt::Key_S, Qt::AltModifier); // Save Changes
        QTRY_COMPARE(window_->SiteAddress(), QStringLiteral("http://127.0.0.1:1234")); // the press shows, then clicks
        for (QPushButton* button : {window_->cmdStart, window_->cmdRefreshCountries})
            QVERIFY2(button->toolTip().contains(QStringLiteral("http://127.0.0.1:1234")), qPrintable(button->toolTip()));

        // Letters belong to the tab in front (Alt+A is the site address on Settings), and
        // the captions stay as designed.
        window_->SSTab1->setTab(0);
        QTest::keyClick(window_->lvwCountries, Qt::Key_A, Qt::AltModifier); // Select All
        // Polled, because the button's click follows the key press with a delay. It compares with
        // rowCount() so that the case does not depend on the length of the list.
        QTRY_COMPARE(window_->CountryList()->tickedCount(), window_->CountryList()->rowCount());
        QCOMPARE(Caption(window_->cmdSelectAllCountries), QStringLiteral("Select All"));
    }

    void updateCountryShowsNamesAndIgnoresUnknownCodes()
    {
        window_->UpdateCountry(QStringLiteral("LI"));
        QCOMPARE(window_->StatusBar->panelText(2), QStringLiteral("Country: Liechtenstein"));
        // Asked after a known country, so that a panel left alone can be told from one that was
        // cleared.
        window_->UpdateCountry(QStringLiteral("ZZ")); // not in the names: panel unchanged
        QCOMPARE(window_->StatusBar->panelText(2), QStringLiteral("Country: Liechtenstein"));
        window_->UpdateCountry(QString());
        QCOMPARE(window_->StatusBar->panelText(2), QStringLiteral("Country: -"));
        window_->UpdateCountry(QStringLiteral("AX"));
        QCOMPARE(window_->StatusBar->panelText(2), QStringLiteral("Country: \u00C5land Islands"));
        // The name shown just before makes this a real change: a dash has to clear the panel just
        // as the empty code does.
        window_->UpdateCountry(QStringLiteral("-"));
        QCOMPARE(window_->StatusBar->panelText(2), QStringLiteral("Country: -"));
    }

    void otherPanelsPutPrefixAndValueTogether()
    {
        window_->UpdateStatus(QString());
        QCOMPARE(window_->StatusBar->panelText(1), QStringLiteral("Status: "));
        window_->UpdateQuery(QStringLiteral("ab*"));
        QCOMPARE(window_->StatusBar->panelText(3), QStringLiteral("Query: ab*"));
        // A negative count is shown as given and not raised to zero.
        window_->UpdateCities(-3);
        QCOMPARE(window_->StatusBar->panelText(4), QStringLiteral("Cities: -3"));
        window_->UpdateTotalFound(150000);
        QCOMPARE(window_->StatusBar->panelText(5), QStringLiteral("All Cities: 150000"));
        window_->UpdateQueries(2147483647);
        QCOMPARE(window_->StatusBar->panelText(6), QStringLiteral("Queries: 2147483647"));
        // No run was started and nothing ticked in this case, so the number after the slash is 0.
        window_->UpdateCountriesDone(3);
        QCOMPARE(window_->StatusBar->panelText(7), QStringLiteral("Countries: 3/0"));
    }

    void clickOnARowTogglesItOnceAlsoOnItsBox()
    {
        QTreeView* list = window_->lvwCountries;
        CountryListModel* model = window_->CountryList();
        const QModelIndex second = model->index(1, 0);
        // visualRect() is in viewport coordinates, which is why the clicks below go to the
        // viewport and not to the list itself.
        const QRect row = list->visualRect(second);
        const QPoint onText = row.center();
        // Eight pixels in from the row's left edge, to land on the check box. If both the box and
        // the row click toggled the tick, a click here would change it twice and seem to do
        // nothing.
        const QPoint onBox(row.left() + 8, row.center().y());

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onText);
        QVERIFY(model->isTicked(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onBox);
        QVERIFY(!model->isTicked(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onBox);
        QVERIFY(model->isTicked(1));
        QCOMPARE(model->tickedCount(), 1);
        // Below the last row: no item, no change.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 3));
        QCOMPARE(model->tickedCount(), 1);
        // Space ticks the current row once, as a click does.
        list->setCurrentIndex(model->index(3, 0));
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(model->isTicked(3));
        QCOMPARE(model->tickedCount(), 2);
    }

    void selectAllAndNoneTickAndClearTheSelection()
    {
        QTreeView* list = window_->lvwCountries;
        CountryListModel* model = window_->CountryList();
        // Setting the current index also selects the row, so the button has a selection to clear.
        // It is done again before the second button for the same reason.
        list->setCurrentIndex(model->index(2, 0));
        window_->cmdSelectAllCountries->click();
        QCOMPARE(model->tickedCount(), model->rowCount());
        QVERIFY(!list->selectionModel()->hasSelection());
        list->setCurrentIndex(model->index(2, 0));
        window_->cmdDeSelectAllCountries->click();
        QCOMPARE(model->tickedCount(), 0);
        QVERIFY(!list->selectionModel()->hasSelection());
    }

    void refreshFromADeadSiteChangesNothingAndTells()
    {
        const QString deadSite = QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort());
        window_->txtSiteAddress->setText(deadSite);
        // The refresh uses the address in force, and text typed into the box comes into force with
        // Save Changes.
        window_->cmdSaveSettings->click();
        CountryListModel* model = window_->CountryList();
        model->setTicked(0, true);
        window_->cmdRefreshCountries->click(); // returns at once; the download ends on the event loop
        // The override cursor stands for a refresh in progress, so its going away marks the end,
        // whether the download worked or failed.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::overrideCursor() == nullptr, 20000);
        // The five countries loaded at the start are still there, and so is the tick: a failed
        // download must not empty or rebuild the list.
        QCOMPARE(model->rowCount(), 5);
        QVERIFY(model->isTicked(0));
        QCOMPARE(window_->StatusBar->panelText(1), QStringLiteral("Status: Ready"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(messages_->messages.size(), 1);
        QVERIFY(messages_->messages[0].text.contains(deadSite));
    }

    void startDuringARefreshIsRefused()
    {
        // An index page that takes a while, so that Start is pressed while it downloads.
        TestHttpServer site;
        // The answer takes 600 ms and Start is pressed after 150 ms, so the press falls well
        // inside the download.
        site.routes().Get("/countries.aspx", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            res.set_content("<a href=\"selecttown.asp?CountryID=QQ\">Qland</a>", "text/html");
        });
        site.start();
        // The refresh rewrites the program folder's country file; the other cases need it back.
        QFile countryFile(AppFolder() + QStringLiteral("Countries.txt"));
        QVERIFY(countryFile.open(QIODevice::ReadOnly));
        const QByteArray shippedCountries = countryFile.readAll();
        countryFile.close();
        // Runs on every way out of the test, also when a check fails, so later cases again find
        // the file as it was, byte for byte.
        const auto restore = qScopeGuard([&] {
            if (countryFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
                countryFile.write(shippedCountries);
        });
        window_->txtSiteAddress->setText(QString::fromStdString(site.baseUrl()));
        window_->cmdSaveSettings->click();
        // With a country ticked Start has something to harvest, so the refusal can only come from
        // the refresh.
        window_->CountryList()->setTicked(0, true);
        // Starts as true so that the case fails if the timer never fires.
        bool ranDuringRefresh = true;
        // Set up before the refresh is clicked; it fires while the wait below runs the event loop.
        // That wait keeps ranDuringRefresh, which is captured by reference, alive.
        QTimer::singleShot(150, window_.get(), [this, &ranDuringRefresh] {
            window_->cmdStart->click();
            ranDuringRefresh = window_->Run()->Queries() != 0 || window_->Run()->CountriesSelected() != 0;
        });
        window_->cmdRefreshCountries->click();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::overrideCursor() == nullptr, 20000);
        QVERIFY(!ranDuringRefresh);
        QCOMPARE(messages_->messages.size(), 1);
        QVERIFY(messages_->messages[0].text.contains(QStringLiteral("being refreshed")));
        QCOMPARE(window_->CountryList()->rowCount(), 1); // the refresh went through
        QCOMPARE(window_->StatusBar->panelText(1), QStringLiteral("Status: Ready"));
    }

    void aboutTabShowsVersionAndOpensItsLinks()
    {
        SetUrlOpener(RecordOpen);
        window_->SSTab1->setTab(2);
        QCOMPARE(window_->lblVersion->text(), QStringLiteral("Version 2.0.0"));
        QCOMPARE(window_->lblOrvalis->text(), QStringLiteral(KESTRINE_WEB_ADDRESS));
        g_opened.clear();
        // The first link comes again at the end to show that it works more than once.
        for (LinkLabel* link : {window_->lblOrvalis, window_->lblSupportEmail, window_->lblSalesEmail, window_->lblOrvalis})
            QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, link->height() / 2));
        QCOMPARE(g_opened, (QStringList{QStringLiteral(KESTRINE_WEB_ADDRESS),
                                        QStringLiteral("mailto:" KESTRINE_SUPPORT_MAIL),
                                        QStringLiteral("mailto:" KESTRINE_SALES_MAIL),
                                        QStringLiteral(KESTRINE_WEB_ADDRESS)}));
        // RecordOpen answered false to all four clicks, and a link that could not be opened must
        // not raise a message.
        QVERIFY(messages_->messages.isEmpty());
    }
};

QTEST_MAIN(PanelsAndAboutTest)
#include "PanelsAndAboutTest.moc"
