// The window's side of the harvest: run buttons, status panels, results list and
// the load steps that reach the run.
#include "app/frmMain.h"
#include "platform/HttpTransfer.h"

#include "app/MessageSink.h"
#include "app/StatusPanels.h"
#include "app/Twips.h"
#include "harvest/HarvestRun.h"
#include "harvest/OutputTemplate.h"
#include "platform/core/AppError.h"
#include "platform/PageEngine.h"
#include "settings/mGeneral.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>

namespace kestrine {

QString frmMain::DefaultTemplate()
{
    return kDefaultFormat;
}

QString frmMain::CsvTemplate()
{
    return kCsvFormat;
}

QString frmMain::TabTemplate()
{
    return kTabFormat;
}

QString frmMain::DefaultOutputFolder()
{
    return NormalizeFolder(AppFolder() + QStringLiteral("data"));
}

void frmMain::WireDatabaseTab()
{
    WebBrowser1 = new PageEngine(this);
    run_ = new HarvestRun(*WebBrowser1, this);
    lvwData->setModel(run_->results());

    connect(run_, &HarvestRun::statusChanged, this, &frmMain::UpdateStatus);
    connect(run_, &HarvestRun::countryChanged, this, &frmMain::UpdateCountry);
    connect(run_, &HarvestRun::queryChanged, this, &frmMain::UpdateQuery);
    connect(run_, &HarvestRun::citiesChanged, this, &frmMain::UpdateCities);
    connect(run_, &HarvestRun::totalFoundChanged, this, &frmMain::UpdateTotalFound);
    connect(run_, &HarvestRun::queriesChanged, this, &frmMain::UpdateQueries);
    connect(run_, &HarvestRun::countriesDoneChanged, this, [this](qint32 done, qint32) { UpdateCountriesDone(done); });
    connect(run_, &HarvestRun::buttonsChanged, this, &frmMain::ShowRunButtons);
    connect(run_, &HarvestRun::scrollToLastRow, lvwData, &QTreeView::scrollToBottom);
    connect(run_, &HarvestRun::runFailed, this, [this](const QString& message) {
        ShowMessage(this, {message, QStringLiteral("Kestrine"), UserMessage::Icon::Critical});
    });
    connect(run_, &HarvestRun::codesSkipped, this, [this](const QStringList&, const QString& message) {
        ShowMessage(this, {message, QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
    });

    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdPause, &QPushButton::clicked, this, [this] { cmdPause_Click(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { cmdStop_Click(); });
    connect(cmdClearData, &QPushButton::clicked, this, [this] { cmdClearData_Click(); });
    WireCountryList();
}

void frmMain::ShowRunButtons()
{
    SetRunButtons(run_->buttons());
}

void frmMain::ApplySettingsToRun()
{
    run_->setOutputFormat(outputFormat_);
    run_->setOutputFolder(outputFolder_);
    run_->setSiteAddress(siteAddress_);
}

qint32 frmMain::CountriesSelectedForPanel() const
{
    return run_ ? run_->CountriesSelected() : 0;
}

void frmMain::cmdStart_Click()
{
    // A run started inside a refresh's wait would walk the list that the refresh
    // is about to replace, and hold the refresh up until the run ends.
    if (Inet1->busy()) {
        ShowMessage(this, {QStringLiteral("A harvest cannot start while the country list is being refreshed. "
                                          "Wait until the refresh has ended, then press Start again."),
                           QStringLiteral("Kestrine"), UserMessage::Icon::Information});
        return;
    }
    // A run that fails reports itself (runFailed); anything else that escapes is
    // shown here, and the buttons come back to idle either way.
    Guarded(QStringLiteral("The harvest"), [this] { run_->Start(); });
    if (!closing_)
        ShowRunButtons();
}

void frmMain::cmdPause_Click()
{
    run_->Pause();
}

void frmMain::cmdStop_Click()
{
    run_->Stop();
}

void frmMain::cmdClearData_Click()
{
    run_->ClearResults();
}

// ---- load steps ------------------------------------------------------------

void frmMain::CreateOutputFolderAtLoad()
{
    try {
        MakeFolderTree(outputFolder_);
    } catch (const AppError& error) {
        // One sentence; the reason's words are held together so that it never breaks inside.
        QString reason = error.description();
        reason.replace(u' ', QChar::Nbsp);
        ShowMessage(this, {QStringLiteral("The output folder \"%1\" could not be created (%2); choose another "
                                          "folder on the Settings tab and press Save Changes.")
                               .arg(outputFolder_, reason),
                           QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
    }
}

void frmMain::ParkPageEngine()
{
    // The page engine has no view: it is an object that is never shown, so there is
    // nothing to move off-screen or to load before the first search.
}

void frmMain::SetResultColumns()
{
    static constexpr int Widths[] = {1000, 1500, 1500, 1500, 1000, 1000, 1000};
    for (int column = 0; column < 7; ++column)
        lvwData->header()->resizeSection(column, TwipsToPixelsX(Widths[column]));
}

void frmMain::ClearResultsAtLoad()
{
    run_->ClearResults();
}

void frmMain::StopRunForClose()
{
    if (run_ && run_->isRunning())
        run_->Stop();
}

} // namespace kestrine
