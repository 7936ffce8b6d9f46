// The window's side of the harvest: run buttons, status panels, results list and
// the load steps that reach the run.
#include "app/frmMain.h"
#include "platform/HttpTransfer.h"

#include "app/ContinuePrompt.h"
#include "app/MessageSink.h"
#include "app/OutputFolderCheck.h"
#include "app/RunControls.h"
#include "app/RunProgressText.h"
#include "app/StatusPanels.h"
#include "app/SettingsAccess.h"
#include "settings/SettingNames.h"
#include "app/Twips.h"
#include "countries/CountryListModel.h"
#include "harvest/files/CountryOutput.h"
#include "harvest/model/RunResults.h"
#include "harvest/run/ResumeDecision.h"
#include "harvest/files/HarvestFolderLock.h"
#include "harvest/files/HarvestJournal.h"
#include "harvest/run/HarvestRun.h"
#include "harvest/rules/OutputTemplate.h"
#include "platform/core/AppError.h"
#include "platform/PageEngine.h"
#include "settings/DefaultOutputFolder.h"
#include "settings/mGeneral.h"

#include <QCheckBox>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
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
    return kestrine::DefaultOutputFolder(AppFolder());
}

void frmMain::WireDatabaseTab()
{
    run_ = new HarvestRun(this);
    WebBrowser1 = &run_->pageEngine();
    results_ = new ResultsModel(this);
    ListRunResults(*run_, *results_);
    lvwData->setModel(results_);

    // The run's estimate, in a bar under the two lists, inside the tab's frame
    // (the gap between the tabs and the status bar is too thin to see); its
    // tooltip gives the share and the time left.
    prgRun = new QProgressBar(Frame1);
    prgRun->setObjectName(QStringLiteral("prgRun"));
    prgRun->setAccessibleName(QStringLiteral("Progress of the harvest"));
    {
        const QRect lists = lvwCountries->geometry().united(lvwData->geometry());
        const int top = lists.bottom() + 2;
        const int height = std::max(kProgressBarHeight, Frame1->height() - top);
        prgRun->setGeometry(lists.left(), std::min(top, Frame1->height() - height), lists.width(), height);
    }
    prgRun->setRange(0, 1000);
    prgRun->setTextVisible(false);
    ResetProgress();

    // Which harvest Start runs, beside the run buttons: as tall as the room
    // above the list, since the complete harvest's line wraps to three lines.
    lblHarvestMode = new QLabel(Frame1);
    lblHarvestMode->setObjectName(QStringLiteral("lblHarvestMode"));
    lblHarvestMode->setGeometry(TwipsRect(10740, 0, 1515, 630));
    lblHarvestMode->setWordWrap(true);
    lblHarvestMode->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblHarvestMode->setToolTip(QStringLiteral("The harvest that Start runs; change it on the Settings tab"));

    // Whenever the list is emptied (Clear Data, and a Start, even one that
    // fails at once) the counters describe the empty list.
    connect(results_, &QAbstractItemModel::modelReset, this, &frmMain::ShowEmptyListCounters);
    connect(run_, &HarvestRun::phaseChanged, this,
            [this](RunPhase phase) { UpdateStatus(RunStatusText(phase, run_->siteWaitEnd())); });
    connect(run_, &HarvestRun::countryChanged, this, &frmMain::UpdateCountry);
    connect(run_, &HarvestRun::queryChanged, this, &frmMain::UpdateQuery);
    connect(run_, &HarvestRun::citiesChanged, this, &frmMain::UpdateCities);
    connect(run_, &HarvestRun::totalFoundChanged, this, &frmMain::UpdateTotalFound);
    connect(run_, &HarvestRun::queriesChanged, this, &frmMain::UpdateQueries);
    connect(run_, &HarvestRun::countriesDoneChanged, this, [this](qint32 done, qint32 selected) {
        countriesSelected_ = selected;
        UpdateCountriesDone(done);
    });
    connect(run_, &HarvestRun::runStateChanged, this, &frmMain::ShowRunState);
    connect(run_, &HarvestRun::scrollToLastRow, lvwData, &QTreeView::scrollToBottom);
    connect(run_, &HarvestRun::progressChanged, this, &frmMain::ShowProgress);
    connect(run_, &HarvestRun::runFailed, this, [this](const QString& message) {
        ShowMessage(this, {message, QStringLiteral("Kestrine"), UserMessage::Icon::Critical});
    });
    connect(run_, &HarvestRun::codesSkipped, this, [this](const QStringList&, const QString& message) {
        ShowMessage(this, {message, QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
    });
    connect(run_, &HarvestRun::unresolvedPrefixes, this, [this](const QStringList&, const QString& message) {
        ShowMessage(this, {message, QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
    });
    connect(run_, &HarvestRun::fewerTownsThanBefore, this, [this](const QStringList&, const QString& message) {
        ShowMessage(this, {message, QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
    });

    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdPause, &QPushButton::clicked, this, [this] { cmdPause_Click(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { cmdStop_Click(); });
    connect(cmdClearData, &QPushButton::clicked, this, [this] { cmdClearData_Click(); });
    WireCountryList();
}

void frmMain::ResetProgress()
{
    prgRun->setValue(0);
    prgRun->setToolTip(QStringLiteral("Progress of the harvest: none running"));
    shareAtStart_ = -1;
    lastShare_ = 0;
}

void frmMain::ShowEmptyListCounters()
{
    // The bar belongs to the rows it measured.
    if (!run_->isRunning())
        ResetProgress();
    UpdateCountry(QStringLiteral("-"));
    UpdateQuery(QStringLiteral("-"));
    UpdateCities(0);
    UpdateTotalFound(0);
    UpdateQueries(0);
    countriesSelected_ = 0;
    UpdateCountriesDone(0);
}

void frmMain::ShowProgress(double share)
{
    lastShare_ = share;
    if (run_->Paused()) {
        prgRun->setValue(int(share * 1000));
        prgRun->setToolTip(RunProgressText(share, share, 0, true));
        return;
    }
    if (shareAtStart_ < 0) {
        shareAtStart_ = share;
        runClock_.start();
    }
    prgRun->setValue(int(share * 1000));
    prgRun->setToolTip(RunProgressText(share, shareAtStart_, runClock_.elapsed()));
}

void frmMain::ShowRunState()
{
    SetRunButtons(RunButtons::For(run_->isRunning(), run_->Paused()));
    if (!run_->isRunning())
        return;
    if (run_->Paused()) {
        // No time counts down while nothing is harvested; the pace is measured
        // anew after Resume.
        shareAtStart_ = -1;
        prgRun->setToolTip(RunProgressText(lastShare_, lastShare_, 0, true));
    }
}

void frmMain::ApplySettingsToRun()
{
    run_->setOutputFormat(outputFormat_);
    run_->setOutputFolder(outputFolder_);
    run_->setSiteAddress(siteAddress_);
    run_->setRequestIntervalMs(requestIntervalMs_);
    run_->setHarvestMode(harvestMode_);
    run_->setConnections(connections_);
    lblHarvestMode->setText(StartHarvestText(harvestMode_ == HarvestMode::Complete, connections_));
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
    const int ms = ReadTextSetting(kRequestInterval, QStringLiteral("0")).trimmed().toInt(&ok);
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
    Guarded(QStringLiteral("Starting the harvest in \"%1\"").arg(QDir::toNativeSeparators(outputFolder_)),
            [this] { StartHarvest(); });
}

void frmMain::StartHarvest()
{
    const QString problem = OutputFolderProblem(outputFolder_);
    if (!problem.isEmpty()) {
        ShowMessage(this, {problem, QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
        return;
    }
    if (!MakeOutputFolderOrTell())
        return;
    // Another harvest in the folder is told before anything is asked.
    try {
        const HarvestFolderLock probe(outputFolder_);
    } catch (const AppError& error) {
        ShowMessage(this, {error.description(), QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
        return;
    }
    ApplySettingsToRun(); // a Continue sets the template and site an unfinished harvest began with
    const std::optional<HarvestRun::Resume> resume = AskHowToStart(outputFolder_);
    if (!resume)
        return;
    run_->setResume(*resume);
    ResetProgress();
    // Start returns at once; the run reports its end (runFailed, runFinished).
    run_->Start();
    // The run still runs, and ends at once; the user is told why nothing happened.
    if (countryModel_->tickedCount() == 0)
        ShowMessage(this, {QStringLiteral("No country is ticked, so the harvest had nothing to do. Tick the "
                                          "countries to harvest in the list (or press Select All), then press "
                                          "Start again."),
                           QStringLiteral("Kestrine"), UserMessage::Icon::Information});
}

std::optional<HarvestRun::Resume> frmMain::AskHowToStart(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return HarvestRun::Resume::No;
    // Countries that had begun and did not complete: their lines wait in the folder.
    QList<JournalEntry> journal;
    try {
        journal = HarvestJournal(folder).unfinished();
    } catch (const AppError& error) {
        ShowMessage(this, {error.description(), QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
        return std::nullopt;
    }
    QList<JournalEntry> unfinished;
    QList<int> rows;
    for (const JournalEntry& entry : journal) {
        if (entry.partBytes <= 0 && entry.towns <= 0)
            continue;
        for (int row = 0; row < countryModel_->rowCount(); ++row) {
            if (countryModel_->code(row) == entry.countryCode) {
                unfinished << entry;
                rows << row;
                break;
            }
        }
    }
    if (unfinished.isEmpty())
        return HarvestRun::Resume::No;

    // Lines made with another template or site are continued with those, or not
    // at all; a country begun by the other harvest mode is not continued by this one.
    const ResumeDecision decision = DecideResume(unfinished, {}, outputFormat_, siteAddress_, run_->harvestMode());
    const ResumeChoice& resumeChoice = decision.choice;
    if (!decision.possible()) {
        QStringList refusals = decision.modeProblems;
        if (!resumeChoice.refusal.isEmpty())
            refusals.prepend(resumeChoice.refusal);
        const bool afresh = AskQuestion(this, {refusals.join(u'\n') + QStringLiteral("\n\nStart the ticked countries afresh?"),
                                               QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
        return afresh ? std::optional(HarvestRun::Resume::No) : std::nullopt;
    }

    QStringList ticked;
    for (int row = 0; row < countryModel_->rowCount(); ++row)
        if (countryModel_->isTicked(row))
            ticked << countryModel_->code(row);
    const ContinueQuestion question = BuildContinueQuestion(
        unfinished, ticked, [this](const QString& code) { return countryNames_.value(code); });
    UserMessage message = question.message;
    for (const QString& notice : resumeChoice.notices)
        message.text += u'\n' + notice;
    const int answer = AskChoice(this, message, question.choices);
    switch (question.meanings.value(answer, StartChoice::Cancel)) {
    case StartChoice::Continue:
        for (int row : rows)
            countryModel_->setTicked(row, true);
        run_->setOutputFormat(resumeChoice.outputFormat);
        run_->setSiteAddress(resumeChoice.siteAddress);
        // Nothing else ticked: exactly what the command line's --resume does.
        return ticked.isEmpty() ? HarvestRun::Resume::OnlyUnfinished : HarvestRun::Resume::Unfinished;
    case StartChoice::StartAfresh:
        return HarvestRun::Resume::No;
    case StartChoice::Cancel:
        break;
    }
    return std::nullopt;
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

// The output folder made (with its parents), or the user told why not.
bool frmMain::MakeOutputFolderOrTell()
{
    try {
        MakeFolderTree(outputFolder_);
        return true;
    } catch (const AppError& error) {
        ShowMessage(this, {OutputFolderNotMadeText(outputFolder_, error.description()), QStringLiteral("Kestrine"),
                           UserMessage::Icon::Warning});
        return false;
    }
}

void frmMain::CreateOutputFolderAtLoad()
{
    if (!MakeOutputFolderOrTell())
        return;
    // A file where the folder should be is told now, not at the first harvest.
    const QString problem = OutputFolderProblem(outputFolder_);
    if (!problem.isEmpty())
        ShowMessage(this, {problem, QStringLiteral("Kestrine"), UserMessage::Icon::Warning});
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
