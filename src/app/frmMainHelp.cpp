// Tooltips and keyboard access keys of the window's controls.
#include "app/frmMain.h"

#include "app/AccessKeys.h"
#include "app/LinkLabel.h"
#include "app/StatusPanels.h"
#include "app/map/TownMap.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSpinBox>
#include <QTreeView>

namespace kestrine {

// Gives the window's controls their tooltips, Alt+letter keys and names for screen readers. A
// button's letter is stored as a property on the button, so ShowAccessKey can underline it again
// whenever the caption changes, and Caption turns the marked text back into the plain caption.
// AddHelp touches widgets of all four tabs and the status bar, so these must be built first.
// ShowSiteInToolTips comes after it and completes the tips of Start and Refresh, which depend on
// the site address.
QString CaptionWithAccessKey(const QString& caption, QChar letter)
{
    QString shown = caption;
    // Ampersands of the caption itself are doubled before the marker goes in; the other way round
    // the marker would be doubled too. "R&D" with the letter D becomes "R&&D", then "R&&&D", and
    // shows as R&D with the D underlined.
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    // The first match in either case is marked: T in "Stop" gives "S&top". A letter that the
    // caption lacks leaves it without an underline, while the shortcut goes on working.
    const qsizetype at = shown.indexOf(letter, 0, Qt::CaseInsensitive);
    if (at >= 0)
        shown.insert(at, u'&');
    return shown;
}

void ShowAccessKey(QPushButton* button, const QString& caption)
{
    // A button that never got a key has no such property, which reads as a null character, and its
    // caption is then set as given.
    const QChar letter = button->property(kAccessKeyProperty).toChar();
    button->setText(letter.isNull() ? caption : CaptionWithAccessKey(caption, letter));
    // The underline only: the button's own mnemonic would collide with the shortcut.
    button->setShortcut(QKeySequence());
}

// Undoes CaptionWithAccessKey. Each match takes an ampersand with the character after it and keeps
// only that character, so a doubled one becomes a single one and a marker vanishes: "R&&&D" is
// read as "&&" and "&D" and gives "R&D".
QString Caption(const QAbstractButton* button)
{
    QString caption = button->text();
    static const QRegularExpression marker(QStringLiteral("&(.)"));
    return caption.replace(marker, QStringLiteral("\\1"));
}

namespace {

QString KeyedTip(const QString& toolTip, char letter)
{
    return QStringLiteral("%1 (Alt+%2)").arg(toolTip).arg(QLatin1Char(letter));
}

// Shared by AddHelp, which makes the shortcuts, and ShowSiteInToolTips, which writes the tips
// anew, so that the tip names the key that works.
constexpr char kStartKey = 'S';
constexpr char kRefreshKey = 'R';

// Alt+letter presses the button; the caption underlines that letter and is
// otherwise as designed. The key is a shortcut of its own rather than the
// caption's mnemonic, so that it stays the same when the caption changes
// (Pause/Resume); a shortcut on a button works only while the button is visible
// and enabled, so tabs may reuse letters.
void AccessKey(QPushButton* button, char letter, const QString& toolTip)
{
    // Counts on a capital from A to Z, since Qt numbers its letter keys in a row from Key_A: S is
    // 18 places after A and gives Key_S. A small letter would land on another key.
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_A + (letter - 'A'))), button);
    // The button is seen going down and then emits clicked, so the key runs the same handler as
    // the mouse.
    QObject::connect(shortcut, &QShortcut::activated, button, [button] { button->animateClick(); });
    // The property comes first because ShowAccessKey reads it. The caption must still be plain
    // here, so this runs once per button: a second call would take the marker in "&Start" for text
    // and show an ampersand.
    button->setProperty(kAccessKeyProperty, QChar::fromLatin1(letter));
    ShowAccessKey(button, button->text());
    button->setToolTip(KeyedTip(toolTip, letter));
}

// Alt+letter moves to the box the label names; the letter is underlined.
void Buddy(QLabel* label, const QString& captionWithKey, QWidget* box)
{
    label->setText(captionWithKey);
    // For labels Qt's own mnemonic does the work, and it moves the focus only when a buddy is set.
    label->setBuddy(box);
}

} // namespace

void frmMain::AddHelp()
{
    // Database tab (Start and Refresh name the site: ShowSiteInToolTips)
    AccessKey(cmdStart, kStartKey, QString());
    AccessKey(cmdRefreshCountries, kRefreshKey, QString());
    AccessKey(cmdSelectAllCountries, 'A', QStringLiteral("Tick every country in the list"));
    AccessKey(cmdDeSelectAllCountries, 'N', QStringLiteral("Clear every tick in the list"));
    AccessKey(cmdPause, 'P', QStringLiteral("Pause the harvest, or let a paused harvest go on"));
    AccessKey(cmdStop, 'T', QStringLiteral("Stop the harvest after the current step; the files written so far stay"));
    AccessKey(cmdClearData, 'C', QStringLiteral("Empty the results list and set the counters back to 0"));
    lvwCountries->setToolTip(QStringLiteral("The countries of the country file; click a row to tick it for the harvest"));
    lvwData->setToolTip(QStringLiteral("The towns found by the current harvest, in the order they were found"));
    prgRun->setToolTip(QStringLiteral("Progress of the harvest: none running"));
    lvwCountries->setAccessibleName(QStringLiteral("Countries"));
    lvwData->setAccessibleName(QStringLiteral("Results"));

    // Settings tab
    AccessKey(cmdDefaultFormat, 'D', QStringLiteral("Put the default line template into the box"));
    AccessKey(cmdCSVFormat, 'V', QStringLiteral("Put a comma-separated line template into the box"));
    AccessKey(cmdTabFormat, 'T', QStringLiteral("Put a tab-separated line template into the box"));
    AccessKey(cmdDataFolderBrowse, 'B', QStringLiteral("Choose the output folder in a folder picker"));
    AccessKey(cmdOpenDataFolder, 'O', QStringLiteral("Open the saved output folder in the file manager"));
    AccessKey(cmdSaveSettings, 'S', QStringLiteral("Save the template, the output folder and the site address"));
    AccessKey(cmdResetSettings, 'R', QStringLiteral("Put the default line template into the box (Save Changes keeps it)"));
    // The letters on this tab must differ from each other, as a key claimed twice among visible
    // controls triggers neither. The buttons above use D, V, T, B, O, S and R; the boxes take F,
    // L, A, Q and N, and the check box M.
    Buddy(Label1, QStringLiteral("Output file &format:"), txtFormat);
    Buddy(Label14, QStringLiteral("Output data fo&lder:"), txtDataFolder);
    Buddy(Label16, QStringLiteral("Site &address"), txtSiteAddress);
    txtFormat->setToolTip(QStringLiteral("The form of each line in the output files; the placeholders below are "
                                         "replaced by each town's values (Alt+F)"));
    txtDataFolder->setToolTip(QStringLiteral("The folder that gets one file per country, CODE.txt (Alt+L)"));
    txtSiteAddress->setToolTip(QStringLiteral("The address of the town-lookup site that Start and Refresh use (Alt+A)"));
    // Each tip quotes the label's own text, so it follows the placeholder shown. Label13 is
    // described separately below.
    for (LinkLabel* insertion : {Label3, Label4, Label5, Label7, Label6, Label8})
        insertion->setToolTip(QStringLiteral("Insert %1 into the template at the cursor (Tab to it, then Space)")
                                  .arg(insertion->text()));
    Label13->setToolTip(QStringLiteral("Insert a tab character into the template at the cursor (Tab to it, then "
                                       "Space; the Tab key itself moves on to the next control)"));
    Buddy(Label18, QStringLiteral("Least time between re&quests (ms)"), spnRequestInterval);
    Buddy(Label19, QStringLiteral("Co&nnections"), spnConnections);
    chkCompleteHarvest->setText(QStringLiteral("Co&mplete harvest (every town once, fewer searches)"));

    // Map tab
    cmdMapZoomIn->setToolTip(QStringLiteral("Zoom in (also the + key, or the mouse wheel over the map)"));
    cmdMapZoomOut->setToolTip(QStringLiteral("Zoom out (also the \u2212 key, or the mouse wheel over the map)"));
    cmdMapFit->setToolTip(QStringLiteral("Show all the towns of the map"));
    cboMapColour->setToolTip(QStringLiteral("Colour the towns by country or by altitude"));
    // Names a screen reader reads: what a control is for, never its current value or a sign.
    lblMapColour->setBuddy(cboMapColour);
    cboMapColour->setAccessibleName(QStringLiteral("Colour by"));
    cmdMapZoomIn->setAccessibleName(QStringLiteral("Zoom in"));
    cmdMapZoomOut->setAccessibleName(QStringLiteral("Zoom out"));
    mapTowns->setAccessibleName(QStringLiteral("Map of the harvested towns"));
    AccessKey(cmdMapWindow, 'W',
              QStringLiteral("Open the map in a window of its own that you can resize and maximise"));
    lblMapSource->setToolTip(QStringLiteral("Which towns the map shows: the output folder's country files, and the "
                                            "towns of the results list on top"));
    AccessKey(cmdExport, 'E',
              QStringLiteral("Write the country files of the output folder to one GIS file: GeoPackage, "
                             "GeoJSON, CSV, KML or FlatGeobuf"));

    // About tab
    lblOrvalis->setToolTip(QStringLiteral("Open the maker's web site in the browser"));
    lblSupportEmail->setToolTip(QStringLiteral("Write a new mail to support"));
    lblSalesEmail->setToolTip(QStringLiteral("Write a new mail to sales"));

    // Tabs and panels
    Frame1->setToolTip(QStringLiteral("Countries to harvest, the harvest's buttons and its results"));
    Frame2->setToolTip(QStringLiteral("Output line template, output folder, site address and how the harvest searches"));
    Frame3->setToolTip(QStringLiteral("Version and how to reach the maker"));
    Frame4->setToolTip(QStringLiteral("The harvested towns on a world map; drag to pan, wheel to zoom"));
    // The order is that of the status bar's panels. A text too many does not compile, but a
    // missing one leaves an empty tooltip, so a new panel needs its line here.
    const QString panelTips[StatusPanels::PanelCount] = {
        QStringLiteral("What the program is doing"),
        QStringLiteral("The country being harvested"),
        QStringLiteral("The search being made (a name prefix)"),
        QStringLiteral("Towns found for the current country"),
        QStringLiteral("Towns found in the whole harvest"),
        QStringLiteral("Searches made in the whole harvest"),
        QStringLiteral("Countries finished out of those ticked"),
    };
    // Panels are numbered from 1 and the array from 0: panel 1 takes panelTips[0].
    for (int panel = 1; panel <= StatusPanels::PanelCount; ++panel)
        StatusBar->panel(panel)->setToolTip(panelTips[panel - 1]);
}

// Needs calling again whenever siteAddress_ changes, since the address is copied into the text.
// Only the tips are replaced; captions and shortcuts stay.
void frmMain::ShowSiteInToolTips()
{
    cmdStart->setToolTip(KeyedTip(QStringLiteral("Harvest the ticked countries from %1").arg(siteAddress_), kStartKey));
    cmdRefreshCountries->setToolTip(KeyedTip(
        QStringLiteral("Fetch the list of countries anew from %1 and rewrite the country file").arg(siteAddress_),
        kRefreshKey));
}

} // namespace kestrine
