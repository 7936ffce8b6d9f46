#include "app/frmMain.h"
#include "app/map/ExportJob.h"

#include "KestrineConfig.h"
#include "app/AccessKeys.h"
#include "app/ContinuePrompt.h"
#include "app/LinkLabel.h"
#include "app/MessageSink.h"
#include "app/SettingsAccess.h"
#include "settings/SettingNames.h"
#include "app/StatusPanels.h"
#include "app/TabControl.h"
#include "app/ScreenPlacement.h"
#include "app/Twips.h"
#include "harvest/run/HarvestRun.h"
#include "app/RunControls.h"
#include "harvest/run/RunState.h"
#include "platform/core/AppError.h"
#include "platform/WindowsXPC.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace kestrine {

namespace {

constexpr double ClientWidthTwips = 12765;
constexpr double ClientHeightTwips = 7500;
constexpr double DefaultPositionTwips = 1000;

// The designed sizes fit the original 8-point face; this platform's fonts run a
// little wider, so a caption that would be clipped grows to its text (rightwards,
// or downwards for wrapping text). The designed positions stay.
void FitCaptions(QWidget* root)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                label->resize(label->width(), needed);
        } else {
            const QSize needed = label->sizeHint().expandedTo(label->size());
            if (needed != label->size())
                label->resize(needed);
        }
    }
}

} // namespace

frmMain::frmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kestrine"));
    setWindowIcon(QIcon(QStringLiteral(":/kestrine/kestrine.png")));
    setFixedSize(TwipsToPixelsX(ClientWidthTwips), TwipsToPixelsY(ClientHeightTwips));
    // The controls are designed for an 8-point face; a larger default would clip
    // the captions of the small buttons.
    QFont designFont = font();
    designFont.setPointSizeF(8);
    setFont(designFont);

    SSTab1 = new TabControl(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setGeometry(TwipsRect(90, 135, 12615, 6900));

    StatusBar = new StatusPanels(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setGeometry(TwipsRect(0, 7080, 12765, 420));

    WindowsXPC1 = new WindowsXPC(this);
    WindowsXPC1->setColorscheme(2);
    WindowsXPC1->setCommonDialog(false);

    BuildDatabaseTab();
    BuildSettingsTab();
    BuildAboutTab();
    BuildMapTab();
    AddHelp();
    ShowSiteInToolTips();
    connect(run_, &HarvestRun::charactersReplaced, this, [this](const QString& message) {
        ShowMessage(this, {message, QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
    });
    connect(run_, &HarvestRun::noticed, this, [this](const QString& message) {
        ShowMessage(this, {message, QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
    });
}

frmMain::~frmMain() = default;

void frmMain::ShowWindow()
{
    if (!loaded_)
        Load();
    show();
}

void frmMain::Guarded(const QString& whatFailed, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const AppError& error) {
        ShowMessage(this, {QStringLiteral("%1 failed: %2\nKestrine goes on; remove the cause and try again.")
                               .arg(whatFailed, error.description()),
                           QStringLiteral("Kestrine"), UserMessage::Icon::Critical});
    } catch (const std::exception& error) {
        ShowMessage(this, {QStringLiteral("%1 failed: %2\nKestrine goes on; remove the cause and try again.")
                               .arg(whatFailed, QString::fromLocal8Bit(error.what())),
                           QStringLiteral("Kestrine"), UserMessage::Icon::Critical});
    }
}

// ---- status panels ---------------------------------------------------------

void frmMain::UpdateStatus(const QString& statusText)
{
    StatusBar->setPanelText(1, QStringLiteral("Status: ") + statusText);
}

void frmMain::UpdateCountry(const QString& countryCode)
{
    if (countryCode.isEmpty() || countryCode == QLatin1String("-")) {
        StatusBar->setPanelText(2, QStringLiteral("Country: -"));
        return;
    }
    // A code without a name leaves the panel as it was.
    const auto found = countryNames_.constFind(countryCode);
    if (found != countryNames_.constEnd())
        StatusBar->setPanelText(2, QStringLiteral("Country: ") + found.value());
}

void frmMain::UpdateQuery(const QString& searchQuery)
{
    // "-" alone means no search; a prefix that starts with a sign (the complete
    // harvest's "-*") is quoted so that it cannot be read as that.
    const bool quoted = searchQuery != QLatin1String("-") && !searchQuery.isEmpty()
        && !searchQuery.front().isLetterOrNumber() && searchQuery != QLatin1String("*");
    StatusBar->setPanelText(3, QStringLiteral("Query: ") + (quoted ? QuotedQuery(searchQuery) : searchQuery));
}

void frmMain::UpdateCities(qint32 countryCities)
{
    StatusBar->setPanelText(4, QStringLiteral("Cities: ") + QString::number(countryCities));
}

void frmMain::UpdateTotalFound(qint32 totalFound)
{
    StatusBar->setPanelText(5, QStringLiteral("All Cities: ") + QString::number(totalFound));
}

void frmMain::UpdateQueries(qint32 queries)
{
    StatusBar->setPanelText(6, QStringLiteral("Queries: ") + QString::number(queries));
}

void frmMain::UpdateCountriesDone(qint32 countries)
{
    StatusBar->setPanelText(7, QStringLiteral("Countries: ") + QString::number(countries) + QLatin1Char('/')
                                   + QString::number(CountriesSelectedForPanel()));
}

// ---- load and unload -------------------------------------------------------

void frmMain::Load()
{
    if (loaded_)
        return;
    loaded_ = true;
    // Messages of the load wait for the window's look (the style engine below).
    HeldMessages startMessages;

    // A damaged or locked store is told now, not when the window closes.
    if (const QString problem = CheckSettingsStoreAtStart(); !problem.isEmpty())
        ShowMessage(this, {problem, QStringLiteral("Kestrine"), UserMessage::Icon::Warning});

    // The stored position; a value that is not a number falls back to the default,
    // and a place that no screen shows whole moves onto the nearest screen.
    const double left = ReadNumberSetting(kMainLeft, DefaultPositionTwips);
    const double top = ReadNumberSetting(kMainTop, DefaultPositionTwips);
    PlaceWindow(QPoint(TwipsToPixelsX(left), TwipsToPixelsY(top)));

    // The template and the output folder (used as stored, not normalised again).
    outputFormat_ = ReadTextSetting(kOutputFormat, DefaultTemplate());
    txtFormat->setPlainText(outputFormat_);
    outputFolder_ = ReadTextSetting(kOutputFolder, DefaultOutputFolder());
    txtDataFolder->setText(outputFolder_);

    // The town-lookup site (this platform's addition to the settings).
    siteAddress_ = ReadTextSetting(kSiteAddress, kDefaultSiteAddress);
    txtSiteAddress->setText(siteAddress_);
    LoadRequestInterval();
    LoadHarvestMode();
    LoadMapColouring();
    ApplySettingsToRun();
    ShowSiteInToolTips();

    // The output folder must exist; a folder that cannot be made does not stop the start.
    CreateOutputFolderAtLoad();
    ReadMapFolder(false);

    // Idle buttons. The run object owns StopRequested and Paused; it is created
    // with both cleared and clears them again at every start and end.
    SetRunButtons(RunButtons::IdleAfterLoad());

    // The page engine has no view to park: it is an object that is never shown.
    ParkPageEngine();

    // The country list: its one column, then the countries from the country file.
    SetCountryColumn();
    LoadCountryList();

    // The results list: its seven columns, then empty with the panels' idle texts.
    SetResultColumns();
    ClearResultsAtLoad();

    lblVersion->setText(QStringLiteral("Version %1.%2.%3")
                            .arg(KESTRINE_VERSION_MAJOR)
                            .arg(KESTRINE_VERSION_MINOR)
                            .arg(KESTRINE_VERSION_PATCH));

    // The visual-style engine gives the window its look.
    WindowsXPC1->setColorscheme(2);
    WindowsXPC1->Start();
    FitCaptions(SSTab1);
    startMessages.show();

    SSTab1->setTab(0); // the Database tab in front
    // Edits are what the boxes show beyond this; leaving the tab asks about them.
    KeepShownSettings();
    shownTab_ = SSTab1->tab();
    WatchLeavingSettings();
}

void frmMain::PlaceWindow(const QPoint& stored)
{
    storedPlace_ = stored;
    framePlaced_ = false;
    PlaceWithFrame();
}

void frmMain::PlaceWithFrame()
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    // Before the window is shown its frame is not known (no margins); once the
    // window manager has framed it, the frame and title bar count as well.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QPoint place = PlaceFramedOnScreens(storedPlace_, size(), frame, screens);
    if (place != pos())
        move(place);
}

bool frmMain::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The first time the frame is known after the window is shown, the place is
    // checked again with it (the title bar must not push the bottom off the screen).
    if (!framePlaced_ && isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize
                                         || event->type() == QEvent::Show || event->type() == QEvent::Expose)) {
        if (windowHandle() && !windowHandle()->frameMargins().isNull()) {
            framePlaced_ = true;
            PlaceWithFrame();
        }
    }
    return handled;
}

void frmMain::SetRunButtons(const RunButtons& buttons)
{
    cmdStart->setEnabled(buttons.startEnabled);
    cmdPause->setEnabled(buttons.pauseEnabled);
    ShowAccessKey(cmdPause, buttons.pauseCaption);
    cmdStop->setEnabled(buttons.stopEnabled);
    cmdClearData->setEnabled(buttons.clearDataEnabled);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // Settings edited and not saved are asked about; Cancel keeps the window open.
    if (!closing_ && loaded_ && !SettledSettings(QStringLiteral("the window closes"))) {
        event->ignore();
        return;
    }
    if (!closing_) {
        closing_ = true;
        Unload();
        // An export in progress is cancelled; its file stays as it was.
        delete exportJob_;
        exportJob_ = nullptr;
        // A harvest still running inside the Start handler ends at its next checkpoint,
        // closes its file and returns; the window object outlives it.
        StopRunForClose();
    }
    event->accept();
}

void frmMain::Unload()
{
    // A store that was locked at start keeps what it holds; the start said so.
    if (isMinimized() || !SettingsCanBeSaved())
        return;
    const QRect outer = frameGeometry();
    try {
        WriteNumberSetting(kMainLeft, static_cast<float>(PixelsToTwipsX(outer.x())));
        WriteNumberSetting(kMainTop, static_cast<float>(PixelsToTwipsY(outer.y())));
        WriteNumberSetting(kMainWidth, static_cast<float>(PixelsToTwipsX(outer.width())));
        WriteNumberSetting(kMainHeight, static_cast<float>(PixelsToTwipsY(outer.height())));
    } catch (const AppError& error) {
        // Closing still closes; the user learns why the position was not kept.
        ShowMessage(this, {QStringLiteral("The window position could not be saved in the settings store (%1): %2")
                               .arg(SettingsStoreName(), error.description()),
                           QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
    }
}

} // namespace kestrine
