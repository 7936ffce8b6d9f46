// The window's side of the harvest: run buttons, status panels, results list and
// the load steps that reach the run.
#include "app/frmMain.h"
#include "platform/HttpTransfer.h"

#include "app/MessageSink.h"
#include "app/StatusPanels.h"
#include "app/SettingsAccess.h"
#include "app/Twips.h"
#include "harvest/files/CountryOutput.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/rules/OutputTemplate.h"
#include "platform/core/AppError.h"
#include "platform/PageEngine.h"
#include "settings/mGeneral.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLocale>
#include <QProgressBar>
#include <QSpinBox>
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
    run_ = new HarvestRun(this);
    WebBrowser1 = &run_->pageEngine();
    lvwData->setModel(run_->results());

    // The run's estimate, in a slim bar between the tabs and the status bar.
    prgRun = new QProgressBar(this);
    prgRun->setObjectName(QStringLiteral("prgRun"));
    prgRun->setGeometry(TwipsRect(90, 7038, 12615, 40));
    prgRun->setRange(0, 1000);
    prgRun->setValue(0);
    prgRun->setTextVisible(false);
    prgRun->setToolTip(QStringLiteral("Estimated progress of the harvest"));

    connect(run_, &HarvestRun::statusChanged, this, &frmMain::UpdateStatus);
    connect(run_, &HarvestRun::countryChanged, this, &frmMain::UpdateCountry);
    connect(run_, &HarvestRun::queryChanged, this, &frmMain::UpdateQuery);
    connect(run_, &HarvestRun::citiesChanged, this, &frmMain::UpdateCities);
    connect(run_, &HarvestRun::totalFoundChanged, this, &frmMain::UpdateTotalFound);
    connect(run_, &HarvestRun::queriesChanged, this, &frmMain::UpdateQueries);
    connect(run_, &HarvestRun::countriesDoneChanged, this, [this](qint32 done, qint32 selected) {
        countriesSelected_ = selected;
        UpdateCountriesDone(done);
    });
    connect(run_, &HarvestRun::buttonsChanged, this, &frmMain::ShowRunButtons);
    connect(run_, &HarvestRun::scrollToLastRow, lvwData, &QTreeView::scrollToBottom);
    connect(run_, &HarvestRun::progressChanged, this, [this](double share) { prgRun->setValue(int(share * 1000)); });
    connect(run_, &HarvestRun::runFailed, this, [this](const QString& message) {
        ShowMessage(this, {message, QStringLiteral("Kestrine"), UserMessage::Icon::Critical});
    });
    connect(run_, &HarvestRun::codesSkipped, this, [this](const QStringList&, const QString& message) {
        ShowMessage(this, {message, QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
    });
    connect(run_, &HarvestRun::unresolvedPrefixes, this, [this](const QStringList&, const QString& message) {
        ShowMessage(this, {message, QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
    });

    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdPause, &QPushButton::clicked, this, [this] { cmdPause_Click(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { cmdStop_Click(); });
    connect(cmdClearData, &QPushButton::clicked, this, [this] { cmdClearData_Click(); });
    WireCountryList();
}

void frmMain::ShowRunButtons(const RunButtons& buttons)
{
    SetRunButtons(buttons);
}

void frmMain::ApplySettingsToRun()
{
    run_->setOutputFormat(outputFormat_);
    run_->setOutputFolder(outputFolder_);
    run_->setSiteAddress(siteAddress_);
    run_->setRequestIntervalMs(requestIntervalMs_);
    run_->setHarvestMode(harvestMode_);
    run_->setConnections(connections_);
}

void frmMain::LoadHarvestMode()
{
    harvestMode_ = HarvestModeFromText(ReadTextSetting(kHarvestModeSetting, HarvestModeText(HarvestMode::Default)));
    connections_ = ConnectionsFromText(ReadTextSetting(kConnectionsSetting, QString::number(kDefaultConnections)));
    chkCompleteHarvest->setChecked(harvestMode_ == HarvestMode::Complete);
    spnConnections->setValue(connections_);
}

void frmMain::LoadRequestInterval()
{
    // A value that is not a whole number in range counts as none.
    bool ok = false;
    const int ms = ReadTextSetting(QStringLiteral("RequestInterval"), QStringLiteral("0")).trimmed().toInt(&ok);
    requestIntervalMs_ = ok && ms >= 0 && ms <= kMaxRequestIntervalMs ? ms : 0;
    spnRequestInterval->setValue(requestIntervalMs_);
}

qint32 frmMain::CountriesSelectedForPanel() const
{
    return countriesSelected_;
}

void frmMain::cmdStart_Click()
{
    // A run started during a refresh would walk the list that the refresh is
    // about to replace.
    if (Inet1->busy()) {
        ShowMessage(this, {QStringLiteral("A harvest cannot start while the country list is being refreshed. "
                                          "Wait until the refresh has ended, then press Start again."),
                           QStringLiteral("Kestrine"), UserMessage::Icon::Information});
        return;
    }
    run_->setResume(OfferToContinue(outputFolder_) ? HarvestRun::Resume::Unfinished : HarvestRun::Resume::No);
    prgRun->setValue(0);
    // Start returns at once; the run reports its end (runFailed, runFinished).
    Guarded(QStringLiteral("The harvest"), [this] { run_->Start(); });
}

bool frmMain::OfferToContinue(const QString& folder)
{
    // A country that had begun and did not complete: its lines wait in the folder.
    std::optional<JournalEntry> found;
    for (const JournalEntry& entry : HarvestJournal(folder).unfinished()) {
        if (entry.partBytes > 0 || entry.towns > 0) {
            found = entry;
            break;
        }
    }
    if (!found)
        return false;
    const QString text = QStringLiteral("An unfinished harvest of %1 was found: %2 towns, next query %3. Continue it?")
                             .arg(found->countryCode, QLocale(QLocale::English).toString(found->towns),
                                  found->nextQuery.isEmpty() ? QStringLiteral("-") : found->nextQuery);
    return AskQuestion(this, {text, QStringLiteral("Kestrine"), UserMessage::Icon::Information});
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
    // The engine has no view to move off-screen; it starts on an empty page.
    WebBrowser1->Navigate(QStringLiteral("about:blank"));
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
    // The run ends here, its country's file closed, before the program exits.
    if (run_ && run_->isRunning())
        run_->StopNow();
}

} // namespace kestrine
