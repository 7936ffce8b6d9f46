// The Settings tab: insertion labels, presets, Save Changes, site address,
// Browse and Open.
#include "app/WindowSuite.h"

#include "app/LinkLabel.h"
#include "app/TabControl.h"
#include "app/frmMain.h"
#include "harvest/run/HarvestMode.h"
#include "harvest/run/HarvestRun.h"
#include "settings/mGeneral.h"
#include "shell/mBrowseForFolder.h"
#include "shell/mShell.h"

#include <QApplication>
#include <QScopeGuard>
#include <QCheckBox>
#include <QSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The template a window starts with when nothing is stored. The cases compare with it to show that
// an edit has not come into force.
const QString DefaultFormat = QStringLiteral("%Country%|%Region%|%County%|%Latitude%|%Longitude%|%Altitude%");

QString g_pickedFolder;   // what the fake picker answers; "" cancels
QString g_pickerStartedIn; // the folder the picker had selected when it opened

// Takes the place of the dialog's modal loop: it leaves its choice in the dialog and returns the
// result code, as a user closing it would. The start folder is noted before the cancel check, so
// it is known for a cancelled picker too.
int FakePicker(QFileDialog& dialog)
{
    const QStringList selected = dialog.selectedFiles();
    // With nothing selected the dialog's directory stands in as the place where it opened.
    g_pickerStartedIn = selected.isEmpty() ? dialog.directory().absolutePath() : selected.first();
    if (g_pickedFolder.isEmpty())
        return QDialog::Rejected;
    // The parent is opened first, so that the chosen folder is an entry in the list and can be
    // selected by the next line.
    dialog.setDirectory(QFileInfo(g_pickedFolder).absolutePath());
    dialog.selectFile(g_pickedFolder);
    return QDialog::Accepted;
}

// The program comes first and its arguments after it, so last() is the final argument.
QStringList g_started;
bool RecordStart(const QString& program, const QStringList& arguments, const QString&)
{
    g_started = QStringList{program} + arguments;
    // Reports success although no program is run, so no failure is handled by the caller.
    return true;
}

} // namespace

// Follows one value through up to four places: the box on the tab, the value in force in the
// window, the copy the harvest run holds, and the stored entry. Most cases change a box, press a
// button and then check which of these places moved. The picker and the program starter are
// replaced by fakes, so no dialog waits for a user and no file manager opens.
class SettingsTabTest : public WindowSuite {
    Q_OBJECT

private slots:
    void init()
    {
        openWindow();
        window_->SSTab1->setTab(1);
        // Focus checks need an active window, since QApplication::focusWidget() is null without
        // one.
        QApplication::setActiveWindow(window_.get());
    }
    void cleanup()
    {
        closeWindow();
        // Both hooks are free functions that outlast the window. Clearing them here covers a test
        // that returned early on a failed check.
        SetFolderDialogRunner(nullptr);
        SetProgramStarter(nullptr);
    }

    void insertionLabelReplacesSelectionOrInsertsAtCaret_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionEnd");
        QTest::addColumn<QString>("expected");
        // The caret belongs right after the inserted text, so it is the lower end of the selection
        // plus the length inserted: %Region% has 8 characters and goes in at 2, which gives 10.
        QTest::addColumn<int>("caret");
        // The editor holds "A-B-C".
        QTest::newRow("region replaces the selection") << "Label4" << 2 << 3 << "A-%Region%-C" << 10;
        QTest::newRow("country at the caret") << "Label3" << 1 << 1 << "A%Country%-B-C" << 10;
        QTest::newRow("county at the end") << "Label5" << 5 << 5 << "A-B-C%County%" << 13;
        QTest::newRow("latitude replaces all") << "Label7" << 0 << 5 << "%Latitude%" << 10;
        QTest::newRow("longitude") << "Label6" << 0 << 0 << "%Longitude%A-B-C" << 11;
        // The anchor is at 4 and the caret at 0. The selected text is still "A-B-", so "C"
        // remains, and the caret ends at 0 + 10.
        QTest::newRow("altitude backwards selection") << "Label8" << 4 << 0 << "%Altitude%C" << 10;
        QTest::newRow("tab is one tab character") << "Label13" << 3 << 3 << "A-B\t-C" << 4;
    }
    void insertionLabelReplacesSelectionOrInsertsAtCaret()
    {
        QFETCH(QString, label);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionEnd);
        QFETCH(QString, expected);
        QFETCH(int, caret);

        window_->txtFormat->setPlainText(QStringLiteral("A-B-C"));
        QTextCursor cursor = window_->txtFormat->textCursor();
        cursor.setPosition(selectionStart);
        // The first setPosition() moves anchor and caret together, this one the caret alone. Equal
        // positions give a bare caret with no selection.
        cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
        window_->txtFormat->setTextCursor(cursor);
        // The focus goes to another box first, to show that a placeholder is inserted at the
        // remembered caret of a box without focus, and that the click leaves the focus where it
        // was.
        window_->txtDataFolder->setFocus();
        QCoreApplication::processEvents();
        QWidget* focusBefore = QApplication::focusWidget();

        // Looked up by object name, which is how the data rows give the label.
        auto* link = window_->findChild<LinkLabel*>(label);
        QVERIFY(link);
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, link->height() / 2));

        QCOMPARE(window_->txtFormat->toPlainText(), expected);
        QCOMPARE(window_->txtFormat->textCursor().position(), caret);
        QVERIFY(!window_->txtFormat->textCursor().hasSelection());
        QCOMPARE(QApplication::focusWidget(), focusBefore);
        QCOMPARE(window_->OutputFormat(), DefaultFormat); // nothing in force until Save Changes
    }

    void tabKeyMovesOnAndThePlaceholdersAreReachedByKeyboard()
    {
        window_->txtFormat->setPlainText(QStringLiteral("ab"));
        window_->txtFormat->setFocus();
        QTextCursor cursor = window_->txtFormat->textCursor();
        // Between the two letters, so text added at either end of the box would show up as wrong.
        cursor.setPosition(1);
        window_->txtFormat->setTextCursor(cursor);
        QTest::keyClick(window_->txtFormat, Qt::Key_Return); // a line break still goes in
        QCOMPARE(window_->txtFormat->toPlainText(), QStringLiteral("a\nb"));

        // Tab leaves the box, on to each placeholder in turn; Space inserts it at the caret.
        QTest::keyClick(window_->txtFormat, Qt::Key_Tab);
        // The text is unchanged, so the Tab key moved the focus and put no tab character into the
        // template.
        QCOMPARE(window_->txtFormat->toPlainText(), QStringLiteral("a\nb"));
        // The order on screen and not by number: Label7 inserts the latitude and comes before
        // Label6, the longitude.
        const QList<LinkLabel*> placeholders{window_->Label3, window_->Label4, window_->Label5, window_->Label7,
                                             window_->Label6, window_->Label8, window_->Label13};
        for (LinkLabel* label : placeholders) {
            // Checked before each Tab press. The first turn thus proves that Tab led from the box
            // to Label3, and the later ones that it led from label to label.
            QCOMPARE(QApplication::focusWidget(), label);
            QTest::keyClick(label, Qt::Key_Tab);
        }
        window_->Label13->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window_->Label13, Qt::Key_Space);
        window_->Label7->setFocus(Qt::TabFocusReason);
        // Return works on a placeholder as Space does.
        QTest::keyClick(window_->Label7, Qt::Key_Return);
        // The caret stood after the line break and moved on past the tab character, so the
        // latitude follows it and "b" stays last.
        QCOMPARE(window_->txtFormat->toPlainText(), QStringLiteral("a\n\t%Latitude%b"));
        // Shift+Tab goes back the same way into the box.
        window_->Label3->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window_->Label3, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), window_->txtFormat);
    }

    void connectionsServeOnlyTheCompleteHarvestAndTheDatabaseTabSaysWhichRuns()
    {
        QVERIFY(!window_->chkCompleteHarvest->isChecked());
        // The number of connections has no meaning for the default harvest, so the box and its
        // label are greyed out together.
        QVERIFY(!window_->spnConnections->isEnabled());
        QVERIFY(!window_->Label19->isEnabled());
        QCOMPARE(window_->lblHarvestMode->text(), QStringLiteral("Start: default harvest"));
        window_->chkCompleteHarvest->setChecked(true);
        QVERIFY(window_->spnConnections->isEnabled());
        window_->spnConnections->setValue(3);
        // The Database tab tells what Start runs: what is in force, after Save Changes.
        QCOMPARE(window_->lblHarvestMode->text(), QStringLiteral("Start: default harvest"));
        window_->cmdSaveSettings->click();
        QCOMPARE(window_->lblHarvestMode->text(), QStringLiteral("Start: complete harvest, 3 connections"));
        // Greying follows the check box at once, without Save Changes, unlike the line on the
        // Database tab.
        window_->chkCompleteHarvest->setChecked(false);
        QVERIFY(!window_->spnConnections->isEnabled());
    }

    void theHarvestLineIsShownWhole_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("connections");
        QTest::newRow("default") << false << 1;
        QTest::newRow("complete, 1") << true << 1;
        // The largest number the program allows gives the longest text for the line.
        QTest::newRow("complete, most") << true << kMaxConnections;
    }

    void theHarvestLineIsShownWhole()
    {
        QFETCH(bool, complete);
        QFETCH(int, connections);
        window_->chkCompleteHarvest->setChecked(complete);
        // A disabled spin box still takes a value from code, so the default row can run through
        // the same steps.
        window_->spnConnections->setValue(connections);
        window_->cmdSaveSettings->click();
        const QLabel* line = window_->lblHarvestMode;
        QVERIFY(line->text().contains(complete ? QStringLiteral("complete") : QStringLiteral("default")));
        // Wrapped as the label wraps it, the text lies inside the label: no line cut off.
        const QRect room = line->contentsRect();
        // The text is laid out at the label's width with the same alignment and wrapping. Text
        // that needs more lines than fit gives a rectangle taller than the room, and contains()
        // then fails.
        const QRect needed = line->fontMetrics().boundingRect(room, int(line->alignment()) | Qt::TextWordWrap, line->text());
        QVERIFY2(room.contains(needed), qPrintable(QStringLiteral("%1 needs %2x%3, has %4x%5")
                                                       .arg(line->text())
                                                       .arg(needed.width())
                                                       .arg(needed.height())
                                                       .arg(room.width())
                                                       .arg(room.height())));
    }

    void presetsAndResetChangeOnlyTheTemplateBox()
    {
        // An edit that is not saved. The presets and Reset Settings must leave it in its box and
        // must not bring it into force.
        window_->txtDataFolder->setText(QStringLiteral("/somewhere/else"));
        const QString folderInForce = window_->OutputFolder();

        window_->cmdCSVFormat->click();
        QCOMPARE(window_->txtFormat->toPlainText(),
                 QStringLiteral("\"%Country%\",\"%Region%\",\"%County%\",\"%Latitude%\",\"%Longitude%\",\"%Altitude%\""));
        window_->cmdTabFormat->click();
        QCOMPARE(window_->txtFormat->toPlainText(),
                 QStringLiteral("%Country%\t%Region%\t%County%\t%Latitude%\t%Longitude%\t%Altitude%"));
        QCOMPARE(window_->Run()->outputFormat(), DefaultFormat); // the harvest keeps the old template
        // Something other than the default, so that Reset Settings has a change to undo. The CSV
        // preset does the same below for the Default button.
        window_->txtFormat->setPlainText(QStringLiteral("x"));
        window_->cmdResetSettings->click();
        QCOMPARE(window_->txtFormat->toPlainText(), DefaultFormat);
        window_->cmdCSVFormat->click();
        window_->cmdDefaultFormat->click();
        QCOMPARE(window_->txtFormat->toPlainText(), DefaultFormat);

        QCOMPARE(window_->txtDataFolder->text(), QStringLiteral("/somewhere/else"));
        QCOMPARE(window_->OutputFormat(), DefaultFormat);
        QCOMPARE(window_->OutputFolder(), folderInForce);
        // Stored() gives "<absent>" for an entry that was not written, so no preset button has
        // saved anything.
        QCOMPARE(Stored(QStringLiteral("OutputFormat")), QStringLiteral("<absent>"));
        QCOMPARE(Stored(QStringLiteral("OutputFolder")), QStringLiteral("<absent>"));
    }

    void saveChangesTrimsNormalisesShowsAndStores_data()
    {
        QTest::addColumn<QString>("folderBox");
        QTest::addColumn<QString>("expected");
        // Spaces at both ends go, the one inside the name stays, and a closing slash is added.
        QTest::newRow("spaces and missing separator") << "  /tmp/kestrine out  " << "/tmp/kestrine out/";
        // The square brackets go together with what they enclose, and the pieces around them are
        // joined: "a[old]b" becomes "ab".
        QTest::newRow("bracketed part") << "/tmp/a[old]b/" << "/tmp/ab/";
        // Trimming takes spaces but not tabs, so the tab stays part of the name and the slash
        // follows it.
        QTest::newRow("trailing tab stays") << "/tmp/t\t" << "/tmp/t\t/";
        // With nothing typed the added slash is all that is left, so the folder becomes the root.
        QTest::newRow("empty box") << "" << "/";
    }
    void saveChangesTrimsNormalisesShowsAndStores()
    {
        QFETCH(QString, folderBox);
        QFETCH(QString, expected);
        // The line break and the space at the end must come through unchanged: the template is
        // stored as typed, while folder and address are trimmed.
        const QString format = QStringLiteral("%County%\n%Region% ");
        window_->txtFormat->setPlainText(format);
        window_->txtDataFolder->setText(folderBox);
        window_->txtSiteAddress->setText(QStringLiteral(" https://towns.example.org:8080/base "));
        window_->cmdSaveSettings->click();

        QCOMPARE(window_->OutputFormat(), format);
        QCOMPARE(Stored(QStringLiteral("OutputFormat")), format);
        QCOMPARE(window_->OutputFolder(), expected);
        // The box is rewritten too, so the user sees the folder that is really in force.
        QCOMPARE(window_->txtDataFolder->text(), expected);
        QCOMPARE(Stored(QStringLiteral("OutputFolder")), expected);
        QCOMPARE(window_->SiteAddress(), QStringLiteral("https://towns.example.org:8080/base"));
        QCOMPARE(Stored(QStringLiteral("SiteAddress")), QStringLiteral("https://towns.example.org:8080/base"));
        // The run holds its own copies of the settings, so saving has to hand them on to it as
        // well.
        QCOMPARE(window_->Run()->outputFormat(), format);
        QCOMPARE(window_->Run()->outputFolder(), expected);
        QCOMPARE(window_->Run()->siteAddress(), window_->SiteAddress());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/kestrine out"))); // saving creates no folder
        QVERIFY(messages_->messages.isEmpty());
    }

    void harvestModeAndConnectionsTakeEffectWithSaveChangesAndComeBack()
    {
        QCOMPARE(window_->chkCompleteHarvest->isChecked(), false);
        QCOMPARE(window_->spnConnections->value(), 1);
        window_->chkCompleteHarvest->setChecked(true);
        window_->spnConnections->setValue(4);
        QCOMPARE(window_->Run()->harvestMode(), HarvestMode::Default); // not before Save Changes
        QCOMPARE(window_->Run()->connections(), 1);

        window_->cmdSaveSettings->click();
        QCOMPARE(Stored(QStringLiteral("HarvestMode")), QStringLiteral("Complete"));
        QCOMPARE(Stored(QStringLiteral("Connections")), QStringLiteral("4"));
        QCOMPARE(window_->Run()->harvestMode(), HarvestMode::Complete);
        QCOMPARE(window_->Run()->connections(), 4);

        // A second window stands for the next program start and must read the mode and connections
        // back from the store. The new one is built before the assignment destroys the old one, so
        // for a moment both exist.
        window_ = std::make_unique<frmMain>();
        window_->ShowWindow();
        QCOMPARE(window_->chkCompleteHarvest->isChecked(), true);
        QCOMPARE(window_->spnConnections->value(), 4);
        QCOMPARE(window_->Run()->harvestMode(), HarvestMode::Complete);
        QCOMPARE(window_->Run()->connections(), 4);
        QVERIFY(messages_->messages.isEmpty());
    }

    void siteAddressThatIsNotAbsoluteHttpIsRefusedAndNothingSaved_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("no scheme") << "127.0.0.1:8642";
        QTest::newRow("other scheme") << "ftp://127.0.0.1/";
        QTest::newRow("relative") << "/countries.aspx";
        QTest::newRow("empty") << "";
        // The scheme alone is not enough, a host has to follow it.
        QTest::newRow("no host") << "http://";
    }
    void siteAddressThatIsNotAbsoluteHttpIsRefusedAndNothingSaved()
    {
        QFETCH(QString, address);
        const QString siteBefore = window_->SiteAddress();
        // Template and folder are both acceptable here, so the address is the one reason for the
        // refusal.
        window_->txtFormat->setPlainText(QStringLiteral("%County%"));
        window_->txtDataFolder->setText(QStringLiteral("/tmp/elsewhere"));
        window_->txtSiteAddress->setText(address);
        window_->cmdSaveSettings->click();

        QCOMPARE(messages_->messages.size(), 1);
        QVERIFY(messages_->messages[0].text.contains(QStringLiteral("http://")));
        QVERIFY(messages_->messages[0].text.contains(QStringLiteral("Nothing was saved")));
        QCOMPARE(window_->OutputFormat(), DefaultFormat);
        QCOMPARE(window_->SiteAddress(), siteBefore);
        // Not even the acceptable entries were written, so the address has to be checked before
        // the first write.
        for (const char* name : {"OutputFormat", "OutputFolder", "SiteAddress"})
            QCOMPARE(Stored(QString::fromLatin1(name)), QStringLiteral("<absent>"));
    }

    void failingStoreIsToldNamingTheStoreAndTheCause()
    {
        // The folder must be gone first, or the file of the same name below could not be created.
        QDir(settings_->path() + QStringLiteral("/Kestrine")).removeRecursively();
        // With a plain file at this path the folder cannot be made, whatever rights the user
        // running the test has.
        QFile blocker(settings_->path() + QStringLiteral("/Kestrine")); // a file where the store's folder goes
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        window_->txtFormat->setPlainText(QStringLiteral("%County%"));
        window_->cmdSaveSettings->click();
        QCOMPARE(messages_->messages.size(), 1);
        QVERIFY(messages_->messages[0].text.contains(settings_->path() + QStringLiteral("/Kestrine/registry.sqlite3")));
        QVERIFY(messages_->messages[0].text.contains(QStringLiteral("Save Changes again")));
        // The writes are not atomic: the template is already in force, also for the run.
        QCOMPARE(window_->OutputFormat(), QStringLiteral("%County%"));
        QCOMPARE(window_->Run()->outputFormat(), QStringLiteral("%County%"));
    }

    void browsePutsTheNormalisedChoiceIntoTheBoxOnly()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("start")));
        // The folder exists under its full name so that the dialog can select it, while the box is
        // to show it without the bracketed part.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("chosen [2024]")));
        SetFolderDialogRunner(FakePicker);
        const QString inForce = window_->OutputFolder();

        window_->txtDataFolder->setText(dir.filePath(QStringLiteral("start")));
        g_pickedFolder = dir.filePath(QStringLiteral("chosen [2024]"));
        window_->cmdDataFolderBrowse->click();
        // The picker opens on the folder typed into the box, although that folder was not saved.
        QCOMPARE(g_pickerStartedIn, dir.filePath(QStringLiteral("start")));
        // The bracketed part goes, then the space it leaves at the end, and a slash is added:
        // "chosen [2024]" becomes "chosen/".
        QCOMPARE(window_->txtDataFolder->text(), dir.filePath(QStringLiteral("chosen/")));
        QCOMPARE(window_->OutputFolder(), inForce);

        // Cancel changes nothing.
        g_pickedFolder.clear();
        window_->cmdDataFolderBrowse->click();
        QCOMPARE(window_->txtDataFolder->text(), dir.filePath(QStringLiteral("chosen/")));

        // An empty box opens the picker on the program's data folder.
        window_->txtDataFolder->clear();
        window_->cmdDataFolderBrowse->click();
        QCOMPARE(g_pickerStartedIn, AppFolder() + QStringLiteral("data"));
        QVERIFY(messages_->messages.isEmpty());
    }

    void openUsesTheFolderInForceAsOneArgument()
    {
        SetProgramStarter(RecordStart);
        // Spaces, a semicolon and quotes would be split or read as commands by a shell. Arriving
        // whole as one list entry shows that the path goes to the program directly.
        window_->txtDataFolder->setText(QStringLiteral("/tmp/a b; rm -rf \"x\"/"));
        window_->cmdSaveSettings->click();
        // Typed after saving, so it is in the box but not in force, and the button must not use
        // it.
        window_->txtDataFolder->setText(QStringLiteral("/tmp/not saved/"));
        g_started.clear();
        window_->cmdOpenDataFolder->click();
        // last() must not be called on an empty list, so a start that did not happen fails here
        // first.
        QVERIFY(!g_started.isEmpty());
        QCOMPARE(g_started.last(), QStringLiteral("/tmp/a b; rm -rf \"x\"/"));
    }

    // A folder that cannot be made is refused on Save, named with the reason,
    // and nothing is stored; the check leaves no folder behind.
    void saveRefusesAFolderThatCannotBeMadeAndSaysWhy_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        // /proc takes no folders, whoever asks (root included).
        QTest::newRow("under /proc") << QStringLiteral("/proc/kestrine-out/") << QStringLiteral("No such file");
        QTest::newRow("below a file") << QStringLiteral("<file>/sub/") << QStringLiteral("is a file");
    }
    void saveRefusesAFolderThatCannotBeMadeAndSaysWhy()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("plain"));
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        folder.replace(QStringLiteral("<file>"), file);
        const QString before = Stored(QStringLiteral("OutputFolder"));
        window_->txtDataFolder->setText(folder);
        window_->cmdSaveSettings->click();

        QCOMPARE(messages_->messages.size(), 1);
        // The message may hold non-breaking spaces; they are turned into plain ones so that the
        // searches below match.
        const QString text = QString(messages_->messages[0].text).replace(QChar::Nbsp, u' ');
        // cleanPath() drops the closing slash, so the message is searched for "/proc/kestrine-out"
        // and not "/proc/kestrine-out/".
        QVERIFY2(text.contains(QDir::cleanPath(folder)), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Nothing was saved")), qPrintable(text));
        QCOMPARE(Stored(QStringLiteral("OutputFolder")), before);
        QVERIFY(window_->lblSaved->text().isEmpty());

        // A folder that can be made is saved, and the check made nothing.
        const QString fine = dir.filePath(QStringLiteral("new/deeper/"));
        // Neither of the two levels exists, so the check has to look further up to tell that they
        // could be made.
        window_->txtDataFolder->setText(fine);
        window_->cmdSaveSettings->click();
        // Still the one message from the refusal; saving a good folder adds none.
        QCOMPARE(messages_->messages.size(), 1);
        QCOMPARE(Stored(QStringLiteral("OutputFolder")), fine);
        // The upper level is enough to look for, as "deeper" cannot exist without it.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("new"))));
        QCOMPARE(window_->lblSaved->text(), QStringLiteral("Saved"));
    }

    // Any template may be saved, but one that names no town is asked about first.
    void aTemplateThatNamesNoTownIsAskedAboutBeforeItIsSaved_data()
    {
        QTest::addColumn<QString>("lineTemplate");
        // A part of the question's text that tells the reason. It is empty and not looked at where
        // no question is expected.
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("asked");
        QTest::newRow("empty") << QString() << QStringLiteral("The template is empty") << true;
        QTest::newRow("no placeholder") << QStringLiteral("towns") << QStringLiteral("holds no placeholder") << true;
        QTest::newRow("no %County%") << QStringLiteral("%Country%;%Latitude%")
                                     << QStringLiteral("has no %County%") << true;
        QTest::newRow("with %County%") << QStringLiteral("%County%") << QString() << false;
    }
    void aTemplateThatNamesNoTownIsAskedAboutBeforeItIsSaved()
    {
        QFETCH(QString, lineTemplate);
        QFETCH(QString, said);
        QFETCH(bool, asked);
        // Each row is tried with a refusal first and then with consent, in the same window.
        for (const bool answer : {false, true}) {
            QList<UserMessage> questions;
            SetQuestionSink([&](const UserMessage& q) {
                questions << q;
                return answer;
            });
            // The sink refers to variables of this turn of the loop, so it is removed before they
            // go, also when a check fails.
            const auto restore = qScopeGuard([] { SetQuestionSink({}); });
            const QString before = window_->OutputFormat();
            window_->txtFormat->setPlainText(lineTemplate);
            window_->cmdSaveSettings->click();
            QCOMPARE(questions.size(), asked ? 1 : 0);
            if (asked)
                QVERIFY2(questions[0].text.contains(said), qPrintable(questions[0].text));
            // A template with %County% is saved without asking; any other is saved only if the
            // question was answered with yes.
            const bool saved = !asked || answer;
            QCOMPARE(window_->OutputFormat(), saved ? lineTemplate : before);
            QCOMPARE(Stored(QStringLiteral("OutputFormat")), saved ? lineTemplate : Stored(QStringLiteral("OutputFormat")));
            QCOMPARE(window_->lblSaved->text(), saved ? QStringLiteral("Saved") : QString());
            // Puts the default back in force, so the second turn starts from the same template as
            // the first.
            window_->txtFormat->setPlainText(DefaultFormat);
            window_->cmdSaveSettings->click();
        }
        QVERIFY(messages_->messages.isEmpty());
    }

    // A pasted template is quoted by its first line, cut.
    void aLongTemplateIsQuotedCut()
    {
        QList<UserMessage> questions;
        SetQuestionSink([&](const UserMessage& q) {
            questions << q;
            return false;
        });
        const auto restore = qScopeGuard([] { SetQuestionSink({}); });
        // One line far too long for a message box and a short second line, so both the cut and the
        // stop at the line break are tested.
        window_->txtFormat->setPlainText(QString(5700, u'x') + QStringLiteral("\nsecond line"));
        window_->cmdSaveSettings->click();
        QCOMPARE(questions.size(), 1);
        // The limit covers the whole question, the words around the quoted template included.
        QVERIFY2(questions[0].text.size() < 600, qPrintable(questions[0].text));
        // The quote must end with the ellipsis right after the last letter kept, then the closing
        // quotation mark.
        QVERIFY(questions[0].text.contains(QStringLiteral("x\u2026\"")));
        QVERIFY(!questions[0].text.contains(QStringLiteral("second line")));
    }

    // Leaving the tab, or closing the window, with edits not saved asks: Save
    // Changes saves, Discard puts the saved values back, Cancel stays.
    void editsNotSavedAreAskedAboutWhenTheTabIsLeftOrTheWindowCloses_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QString>("answer");
        // Two ways of leaving times three answers give six rows, each with a window of its own.
        for (const bool closing : {false, true})
            for (const char* answer : {"Save Changes", "Discard", "Cancel"})
                QTest::addRow("%s, %s", closing ? "close" : "leave", answer) << closing << QString::fromLatin1(answer);
    }
    void editsNotSavedAreAskedAboutWhenTheTabIsLeftOrTheWindowCloses()
    {
        QFETCH(bool, closing);
        QFETCH(QString, answer);
        QList<UserMessage> asked;
        SetChoiceSink([&](const UserMessage& q, const Choices& choices) {
            asked << q;
            // The answer is given as the position of the button with that caption. A caption that
            // is not offered would give -1.
            return int(choices.buttons.indexOf(answer));
        });
        // Runs when the test returns, which is before cleanup closes the window, so the sink is
        // gone before the variables it refers to are.
        const auto restore = qScopeGuard([] { SetChoiceSink({}); });
        // Moving between the other tabs, or leaving with nothing edited, asks nothing.
        window_->SSTab1->setTab(0);
        window_->SSTab1->setTab(2);
        window_->SSTab1->setTab(1);
        QVERIFY(asked.isEmpty());

        const QString saved = window_->OutputFormat();
        window_->txtFormat->setPlainText(QStringLiteral("%County%;%Region%"));
        // A second changed setting, so the question has to list both and not just the first it
        // finds.
        window_->spnRequestInterval->setValue(250);
        // close() returns whether the window accepted closing, so it is false when the answer was
        // Cancel.
        bool closed = false;
        if (closing)
            closed = window_->close();
        else
            window_->SSTab1->setTab(0);

        QCOMPARE(asked.size(), 1);
        // Just the two edited settings are named; folder, address and harvest mode were not
        // touched.
        QVERIFY2(asked[0].text.startsWith(QStringLiteral("The template, the time between requests on the Settings tab "
                                                         "have been changed but not saved")),
                 qPrintable(asked[0].text));
        const bool stays = answer == QLatin1String("Cancel");
        if (closing)
            QCOMPARE(closed, !stays);
        else
            QCOMPARE(window_->SSTab1->tab(), stays ? 1 : 0);
        // The new template comes into force with Save Changes alone; Discard and Cancel both leave
        // the old one.
        QCOMPARE(window_->OutputFormat(), answer == QLatin1String("Save Changes") ? QStringLiteral("%County%;%Region%") : saved);
        // Discard is the one answer that puts the old text back into the box. After Cancel the
        // edit is still there to go on with, and after Save Changes it is the saved text.
        QCOMPARE(window_->txtFormat->toPlainText(), answer == QLatin1String("Discard") ? saved : QStringLiteral("%County%;%Region%"));
        QCOMPARE(Stored(QStringLiteral("RequestInterval")), answer == QLatin1String("Save Changes") ? QStringLiteral("250") : QStringLiteral("<absent>"));
        QVERIFY(messages_->messages.isEmpty());
    }
};

QTEST_MAIN(SettingsTabTest)
#include "SettingsTabTest.moc"
