// The Settings tab: template editor, presets, insertion labels, output folder and
// site address, Save Changes.
#include "app/frmMain.h"

#include "KestrineConfig.h"
#include "app/Controls.h"
#include "app/MessageSink.h"
#include "app/OutputFolderCheck.h"
#include "app/TemplateDoubt.h"
#include "app/TabControl.h"
#include "app/SettingsAccess.h"
#include "settings/SettingNames.h"
#include "platform/core/AppError.h"
#include "platform/core/TrimSpaces.h"
#include "settings/mGeneral.h"
#include "shell/mBrowseForFolder.h"
#include "shell/mShell.h"

#include <QCheckBox>
#include <QLabel>
#include <QTabBar>
#include <QLineEdit>
#include <QSpinBox>
#include <QUrl>

namespace kestrine {

namespace {

const QColor InsertionBlue(0, 0, 128);

// A template editor one line high that still takes line breaks.
QPlainTextEdit* MakeTemplateEditor(QWidget* parent)
{
    // The height of 285 leaves room for a single line, so the settings below take away whatever
    // would use up that space.
    auto* editor = Place<QPlainTextEdit>(parent, "txtFormat", 315, 1170, 11805, 285);
    // Tab moves on, as everywhere; the Tab label inserts a tab character.
    editor->setTabChangesFocus(true);
    // Without wrapping, a long template stays on its own line and scrolls sideways with the caret.
    // Both scroll bars are off because a bar would cover the only visible line.
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->document()->setDocumentMargin(1);
    return editor;
}

// Accepts only a complete web address: it must parse in strict mode, carry the scheme http or
// https and name a host. Text such as "towns/list" has no scheme and is refused, as are an ftp
// address and an http address with nothing where the host belongs. The caller trims the text
// first.
bool IsAbsoluteHttpAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

} // namespace

// Creates the controls and wires them, but loads no stored values. Once the boxes have been
// filled, KeepShownSettings has to run, because EditedSettings and the template's textChanged
// handler compare against the values it keeps. Controls are created before the connections that
// use them, so a new connect belongs below the creation of both its ends.
void frmMain::BuildSettingsTab()
{
    Frame2 = PlaceTabFrame(SSTab1, "Frame2", QStringLiteral("Settings"), 180, 405, 12300, 6315);

    Label1 = PlaceLabel(Frame2, "Label1", QStringLiteral("Output file format:"), 270, 765, 1500, 240);
    cmdDefaultFormat = PlaceButton(Frame2, "cmdDefaultFormat", QStringLiteral("Default Format"), 5175, 855, 1545, 285);
    cmdCSVFormat = PlaceButton(Frame2, "cmdCSVFormat", QStringLiteral("CSV Format"), 6885, 855, 1365, 285);
    cmdTabFormat = PlaceButton(Frame2, "cmdTabFormat", QStringLiteral("Tab Format"), 8370, 855, 1365, 285);
    txtFormat = MakeTemplateEditor(Frame2);
    Label2 = PlaceLabel(Frame2, "Label2",
                        QStringLiteral("Use these to format each line in the output data file (Click to insert):"), 360,
                        1665, 5820, 375);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label3 = PlaceLink(Frame2, "Label3", QStringLiteral("%Country%"), 630, 2025, 1140, 195, InsertionBlue);
    Label4 = PlaceLink(Frame2, "Label4", QStringLiteral("%Region%"), 630, 2340, 1185, 195, InsertionBlue);
    Label5 = PlaceLink(Frame2, "Label5", QStringLiteral("%County%"), 630, 2610, 1140, 195, InsertionBlue);
    Label7 = PlaceLink(Frame2, "Label7", QStringLiteral("%Latitude%"), 630, 2925, 1275, 240, InsertionBlue);
    Label6 = PlaceLink(Frame2, "Label6", QStringLiteral("%Longitude%"), 630, 3240, 1455, 240, InsertionBlue);
    Label8 = PlaceLink(Frame2, "Label8", QStringLiteral("%Altitude%"), 630, 3555, 1320, 240, InsertionBlue);
    Label13 = PlaceLink(Frame2, "Label13", QStringLiteral("Tab"), 630, 3870, 555, 240, InsertionBlue);

    // The site address sits in the tab's free right-hand space.
    Label16 = PlaceLabel(Frame2, "Label16", QStringLiteral("Site address"), 6480, 2025, 3000, 240);
    txtSiteAddress = Place<QLineEdit>(Frame2, "txtSiteAddress", 6570, 2295, 5550, 285);
    Label17 = PlaceLabel(Frame2, "Label17",
                         QStringLiteral("Start and Refresh use this site. Changes take effect with Save Changes."),
                         6570, 2655, 5550, 480);
    Label17->setWordWrap(true);
    Label17->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label18 = PlaceLabel(Frame2, "Label18", QStringLiteral("Least time between requests (ms)"), 6480, 3240, 3600, 240);
    spnRequestInterval = Place<QSpinBox>(Frame2, "spnRequestInterval", 6570, 3510, 1500, 285);
    // The spin box clamps whatever it is given to this range, so a value read back from it while
    // saving needs no check of its own.
    spnRequestInterval->setRange(0, kMaxRequestIntervalMs);
    spnRequestInterval->setToolTip(QStringLiteral("A pause the harvest keeps between two requests to the site, to "
                                                  "spare a slow or strict site; 0 for none."));
    chkCompleteHarvest = Place<QCheckBox>(Frame2, "chkCompleteHarvest", 6570, 3870, 5550, 285);
    chkCompleteHarvest->setText(QStringLiteral("Complete harvest (every town once, fewer searches)"));
    chkCompleteHarvest->setToolTip(QStringLiteral(
        "Searches \"*\" first and refines cut-off answers with every character the site's names use, so it "
        "also finds names with spaces, apostrophes or other scripts; each town is written once, sorted by name. "
        "Off: the seeds a* to z*, refined letter by letter."));
    Label19 = PlaceLabel(Frame2, "Label19", QStringLiteral("Connections"), 6570, 4245, 1500, 240);
    spnConnections = Place<QSpinBox>(Frame2, "spnConnections", 8130, 4215, 900, 285);
    // The lower bound is 1, because a harvest without a connection could not search at all.
    spnConnections->setRange(1, kMaxConnections);
    spnConnections->setToolTip(QStringLiteral("How many searches of a complete harvest run at once, each on a "
                                              "connection of its own (1 to 8)."));
    Label19->setBuddy(spnConnections);
    // Connections serve the complete harvest only.
    const auto showConnections = [this](bool complete) {
        Label19->setEnabled(complete);
        spnConnections->setEnabled(complete);
    };
    connect(chkCompleteHarvest, &QCheckBox::toggled, this, showConnections);
    // toggled is emitted only when the state changes, so the starting state is applied by hand. A
    // new check box is unchecked, which leaves the label and the spin box disabled until a
    // complete harvest is chosen.
    showConnections(chkCompleteHarvest->isChecked());

    Label14 = PlaceLabel(Frame2, "Label14", QStringLiteral("Output data folder:"), 270, 4590, 1905, 240);
    txtDataFolder = Place<QLineEdit>(Frame2, "txtDataFolder", 360, 4860, 7395, 285);
    cmdDataFolderBrowse = PlaceButton(Frame2, "cmdDataFolderBrowse", QStringLiteral("Browse"), 7785, 4860, 870, 285);
    cmdOpenDataFolder = PlaceButton(Frame2, "cmdOpenDataFolder", QStringLiteral("Open"), 8775, 4860, 825, 285);
    cmdSaveSettings = PlaceButton(Frame2, "cmdSaveSettings", QStringLiteral("Save Changes"), 4995, 5625, 1725, 285);
    cmdResetSettings = PlaceButton(Frame2, "cmdResetSettings", QStringLiteral("Reset"), 6975, 5625, 1500, 285);

    connect(cmdDefaultFormat, &QPushButton::clicked, this, [this] { SetTemplateText(DefaultTemplate()); });
    connect(cmdCSVFormat, &QPushButton::clicked, this, [this] { SetTemplateText(CsvTemplate()); });
    connect(cmdTabFormat, &QPushButton::clicked, this, [this] { SetTemplateText(TabTemplate()); });
    // Reset does the same as Default Format: it puts the default template into the editor and
    // leaves the folder, address and harvest boxes as they are. As with the three format buttons,
    // nothing is stored until Save Changes.
    connect(cmdResetSettings, &QPushButton::clicked, this, [this] { SetTemplateText(DefaultTemplate()); });

    const std::pair<LinkLabel*, QString> insertions[] = {
        {Label3, QStringLiteral("%Country%")},  {Label4, QStringLiteral("%Region%")},
        {Label5, QStringLiteral("%County%")},   {Label7, QStringLiteral("%Latitude%")},
        {Label6, QStringLiteral("%Longitude%")}, {Label8, QStringLiteral("%Altitude%")},
        {Label13, QStringLiteral("\t")},
    };
    // The text is copied into each lambda, since the array ends with this function while the
    // connections live on. The copy is spelled out as an init capture because a structured binding
    // cannot be captured plainly before C++20.
    for (const auto& [label, text] : insertions)
        connect(label, &LinkLabel::clicked, this, [this, text = text] { InsertIntoTemplate(text); });

    // Beside Save Changes, where the eye is after pressing it; gone at the next edit.
    lblSaved = PlaceLabel(Frame2, "lblSaved", QString(), 8610, 5655, 3500, 240);
    lblSaved->setAccessibleName(QStringLiteral("Save result"));
    // textEdited reports typing but not setText, so the tidied folder and address that a save
    // writes back into these boxes do not set it off.
    for (QLineEdit* box : {txtDataFolder, txtSiteAddress})
        connect(box, &QLineEdit::textEdited, lblSaved, &QLabel::clear);
    // QPlainTextEdit has no signal for typing alone; textChanged also comes when the program sets
    // the text. Comparing with the kept template means that only a text differing from the last
    // kept one removes the message.
    connect(txtFormat, &QPlainTextEdit::textChanged, lblSaved, [this] {
        if (txtFormat->toPlainText() != shownSettings_.format)
            lblSaved->clear();
    });
    for (QSpinBox* box : {spnRequestInterval, spnConnections})
        connect(box, &QSpinBox::valueChanged, lblSaved, &QLabel::clear);
    connect(chkCompleteHarvest, &QCheckBox::toggled, lblSaved, &QLabel::clear);

    connect(cmdSaveSettings, &QPushButton::clicked, this, [this] { SaveSettingsGuarded(); });
    connect(cmdDataFolderBrowse, &QPushButton::clicked, this, [this] { cmdDataFolderBrowse_Click(); });
    connect(cmdOpenDataFolder, &QPushButton::clicked, this, [this] { cmdOpenDataFolder_Click(); });
}

// Replaces the whole template and, as setPlainText does, resets the undo history.
// InsertIntoTemplate edits through a cursor instead, so an insertion can be undone.
void frmMain::SetTemplateText(const QString& text)
{
    txtFormat->setPlainText(text);
}

void frmMain::InsertIntoTemplate(const QString& text)
{
    // Replaces the selection, or inserts at the caret; the caret ends behind the
    // text and the focus stays where it is.
    QTextCursor cursor = txtFormat->textCursor();
    cursor.insertText(text);
    // textCursor() returned a copy, so the copy is handed back to make its position the editor's
    // caret.
    txtFormat->setTextCursor(cursor);
}

// Runs the save inside Guarded and reports whether it was completed. The result starts as false
// and is set only when cmdSaveSettings_Click returns, so a save that ends in an exception held
// back by Guarded does not count as saved.
bool frmMain::SaveSettingsGuarded()
{
    bool saved = false;
    Guarded(QStringLiteral("Saving the settings in the settings store (%1)").arg(SettingsStoreName()),
            [this, &saved] { saved = cmdSaveSettings_Click(); });
    return saved;
}

// Takes the boxes as they stand, untrimmed, so even an added space counts as an edit. The values
// must follow the member order of SettingsBoxes, because the braces assign them by position.
frmMain::SettingsBoxes frmMain::CurrentSettingsBoxes() const
{
    return {txtFormat->toPlainText(),        txtDataFolder->text(),         txtSiteAddress->text(),
            spnRequestInterval->value(),      chkCompleteHarvest->isChecked(), spnConnections->value()};
}

// Makes the present contents of the boxes the baseline for later comparisons and for Discard. Call
// it only when the boxes show the values in force, as after a successful save; called earlier, it
// would hide unsaved edits.
void frmMain::KeepShownSettings()
{
    shownSettings_ = CurrentSettingsBoxes();
}

// Names the settings whose boxes differ from the kept values, worded for the question in
// SettledSettings. A changed template and interval give "the template" and "the time between
// requests"; an empty list means that nothing is unsaved.
QStringList frmMain::EditedSettings() const
{
    const SettingsBoxes now = CurrentSettingsBoxes();
    QStringList edited;
    if (now.format != shownSettings_.format)
        edited << QStringLiteral("the template");
    if (now.folder != shownSettings_.folder)
        edited << QStringLiteral("the output folder");
    if (now.site != shownSettings_.site)
        edited << QStringLiteral("the site address");
    if (now.interval != shownSettings_.interval)
        edited << QStringLiteral("the time between requests");
    // The check box and the connection count share one entry, so changing both still yields a
    // single "the harvest" and the singular "has" in the question.
    if (now.complete != shownSettings_.complete || now.connections != shownSettings_.connections)
        edited << QStringLiteral("the harvest");
    return edited;
}

// Returns true when leaving may go ahead: nothing was edited, the edits were saved, or they were
// discarded. Cancel and an unsuccessful save return false, and the caller must then stay. The
// argument completes the phrase "saves them before", as in "the tab is left".
bool frmMain::SettledSettings(const QString& leaving)
{
    const QStringList edited = EditedSettings();
    if (edited.isEmpty())
        return true;
    QString list = edited.join(QStringLiteral(", "));
    // Indexing the first character relies on the early return above, which guarantees at least one
    // entry.
    list[0] = list[0].toUpper();
    const UserMessage question{QStringLiteral("%1 on the Settings tab %2 been changed but not saved.\n\nSave "
                                              "Changes saves them before %3; Discard puts back the saved values; "
                                              "Cancel stays on the Settings tab.")
                                   .arg(list, edited.size() == 1 ? QStringLiteral("has") : QStringLiteral("have"),
                                        leaving),
                               QStringLiteral("Kestrine"), UserMessage::Icon::Question};
    Choices choices;
    choices.buttons = {QStringLiteral("Save Changes"), QStringLiteral("Discard"), QStringLiteral("Cancel")};
    choices.defaultIndex = 0;
    choices.cancelIndex = 2;
    // The case numbers are positions in choices.buttons, so reordering the buttons means changing
    // the cases and both indexes with them.
    switch (AskChoice(this, question, choices)) {
    case 0:
        return SaveSettingsGuarded();
    case 1:
        // Discard restores only the boxes; the stored settings and the values in use were never
        // touched by the edits. Afterwards EditedSettings finds no difference. Setting the check
        // box also updates the enabled state of the connections through its toggled signal.
        txtFormat->setPlainText(shownSettings_.format);
        txtDataFolder->setText(shownSettings_.folder);
        txtSiteAddress->setText(shownSettings_.site);
        spnRequestInterval->setValue(shownSettings_.interval);
        chkCompleteHarvest->setChecked(shownSettings_.complete);
        spnConnections->setValue(shownSettings_.connections);
        return true;
    default:
        return false;
    }
}

// Asks about unsaved edits whenever another tab is chosen while the Settings tab is shown. The
// tabs must already be in place, because the position of Frame2 is looked up once, here, and kept
// in the handler.
void frmMain::WatchLeavingSettings()
{
    int settingsTab = 0;
    while (settingsTab < SSTab1->count() && SSTab1->frame(settingsTab) != Frame2)
        ++settingsTab;
    // currentChanged arrives after the tab has switched and gives only the new index, so shownTab_
    // remembers the one before. With Settings at 2 and a click on tab 0, left is 2 and shownTab_
    // becomes 0; if the user stays, shownTab_ returns to 2 and the tab is switched back.
    connect(SSTab1->tabBar(), &QTabBar::currentChanged, this, [this, settingsTab](int index) {
        const int left = shownTab_;
        shownTab_ = index;
        if (left != settingsTab || index == settingsTab || askingToLeave_)
            return;
        // Keeps a tab change that happens during the question, including the switch back below,
        // from asking a second time. shownTab_ is still updated in such a nested call, as that
        // happens before the flag is tested.
        askingToLeave_ = true;
        if (!SettledSettings(QStringLiteral("the tab is left"))) {
            // Restored before setTab, so that the signal from switching back sees Settings as both
            // the old and the new tab.
            shownTab_ = settingsTab;
            SSTab1->setTab(settingsTab);
        }
        askingToLeave_ = false;
    });
}

// Makes all its checks before the first write, so a refusal leaves the stored settings and the
// values in use unchanged. A bad address or folder is refused outright, while a doubtful template
// may be saved after a question. Returns true only when every write has gone through.
bool frmMain::cmdSaveSettings_Click()
{
    // The site address is checked first, so that a refused address saves nothing.
    const QString site = txtSiteAddress->text().trimmed();
    if (!IsAbsoluteHttpAddress(site)) {
        ShowMessage(this, {QStringLiteral("The site address \"%1\" is not an absolute http:// or https:// address.\n"
                                          "Enter one such as %2 and press Save Changes again. Nothing was saved.")
                               .arg(site, QStringLiteral(KESTRINE_DEFAULT_SITE_ADDRESS)),
                           QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
        return false;
    }
    // A folder the harvest could not make or write is refused now, not at Start.
    const QString folder = NormalizeFolder(TrimSpaces(txtDataFolder->text()));
    // The helper answers with the text of the problem, and an empty text means that the folder can
    // be used.
    if (const QString problem = OutputFolderTryProblem(folder); !problem.isEmpty()) {
        ShowMessage(this, {problem + QStringLiteral(" Nothing was saved."), QStringLiteral("Kestrine"),
                           UserMessage::Icon::Warning});
        return false;
    }
    // Any template may be saved, but one that cannot tell towns apart is asked about.
    if (const QString doubt = TemplateDoubt(txtFormat->toPlainText()); !doubt.isEmpty()) {
        if (!AskQuestion(this, {doubt, QStringLiteral("Kestrine"), UserMessage::Icon::Question}))
            return false;
    }

    try {
        // Each value is taken into use and then written, one setting after another, not as a unit.
        // If writing the site address throws, the template and folder have already been written
        // and siteAddress_ holds the new address, while the interval, mode and connections are
        // still the old ones.
        outputFormat_ = txtFormat->toPlainText();
        WriteTextSetting(kOutputFormat, outputFormat_);
        outputFolder_ = NormalizeFolder(TrimSpaces(txtDataFolder->text()));
        txtDataFolder->setText(outputFolder_);
        WriteTextSetting(kOutputFolder, outputFolder_);
        siteAddress_ = site;
        txtSiteAddress->setText(siteAddress_);
        WriteTextSetting(kSiteAddress, siteAddress_);
        requestIntervalMs_ = spnRequestInterval->value();
        WriteTextSetting(kRequestInterval, QString::number(requestIntervalMs_));
        harvestMode_ = chkCompleteHarvest->isChecked() ? HarvestMode::Complete : HarvestMode::Default;
        WriteTextSetting(kHarvestModeSetting, HarvestModeText(harvestMode_));
        connections_ = spnConnections->value();
        WriteTextSetting(kConnectionsSetting, QString::number(connections_));
        ApplySettingsToRun();
        ShowSiteInToolTips();
        ReadMapFolder(false);
        // Must follow the setText calls above, so that the kept values are the tidied texts. Taken
        // earlier, a trimmed space would show up as an unsaved edit.
        KeepShownSettings();
        lblSaved->setText(QStringLiteral("Saved"));
        return true;
    } catch (const AppError& error) {
        // Some values may have changed before the write that failed, so the run and the tooltips
        // are brought in line with them. The kept values are not renewed, so boxes that differ
        // from them still count as edited.
        ApplySettingsToRun();
        ShowSiteInToolTips();
        ShowMessage(this, {QStringLiteral("The settings could not be saved in the settings store (%1): %2\n"
                                          "Make sure that this file and its folder can be written, then press "
                                          "Save Changes again.")
                               .arg(SettingsStoreName(), error.description()),
                           QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
        return false;
    }
}

void frmMain::cmdDataFolderBrowse_Click()
{
    try {
        QString initial = txtDataFolder->text();
        // An empty box lets the dialog start at the data folder beside the program.
        if (initial.isEmpty())
            initial = AppFolder() + QStringLiteral("data");
        const QString chosen =
            BrowseForFolder(QStringLiteral("Select folder"), initial, CSIDL_DRIVES, true, false, this);
        // An empty result leaves the box alone. A chosen folder only fills the box; it takes
        // effect with Save Changes.
        if (!chosen.isEmpty())
            txtDataFolder->setText(NormalizeFolder(chosen));
    } catch (const AppError& error) {
        ShowMessage(this, {QStringLiteral("Error: ") + error.description(), QStringLiteral("Error"),
                           UserMessage::Icon::Critical});
    } catch (const std::exception& error) {
        // The text of a standard exception is a byte string, so it is converted from the local
        // encoding, whereas AppError already supplies a description for display.
        ShowMessage(this, {QStringLiteral("Error: ") + QString::fromLocal8Bit(error.what()), QStringLiteral("Error"),
                           UserMessage::Icon::Critical});
    }
}

// Opens the folder in use, which a save sets, not a path that has only been typed or browsed to.
void frmMain::cmdOpenDataFolder_Click()
{
    OpenFolder(outputFolder_);
}

} // namespace kestrine
