#include "harvest/run/HarvestRun.h"

#include "KestrineConfig.h"
#include "harvest/fetch/ConnectionPool.h"
#include "harvest/files/CountryFiles.h"
#include "harvest/files/CountryOutput.h"
#include "harvest/files/HarvestFolderLock.h"
#include "harvest/files/HarvestJournal.h"
#include "harvest/rules/NumberRules.h"
#include "harvest/rules/OutputTemplate.h"
#include "harvest/run/RunAhead.h"
#include "platform/core/AppError.h"
#include "platform/core/LocaleCharset.h"
#include "platform/PageEngine.h"
#include "platform/core/TrimSpaces.h"
#include "settings/mGeneral.h"

#include <QScopeGuard>
#include <QTimer>

namespace kestrine {

namespace {

QString CutOffAtDepthMessage(const QString& stem)
{
    return QStringLiteral("The site still cuts off the results for the prefix \"%1\" (%2 letters), so the "
                          "search cannot be refined any further. Check that the site address leads to a "
                          "town-lookup site that lists at most 200 towns per page.")
        .arg(stem)
        .arg(stem.size());
}

QString NoSearchMessage(const QString& code)
{
    return QStringLiteral("The search order of %1 has searches left but gave none to make, so the harvest "
                          "cannot go on. Start %1 afresh.")
        .arg(code);
}

} // namespace

HarvestRun::HarvestRun(QObject* parent)
    : QObject(parent),
      results_(new ResultsModel(this)),
      makeHarvest_(&CountryHarvest::Make),
      siteAddress_(QStringLiteral(KESTRINE_DEFAULT_SITE_ADDRESS)),
      outputFormat_(kDefaultFormat),
      separator_(SystemDecimalSeparator())
{
    qRegisterMetaType<kestrine::RunPhase>();
    results_->setDecimalSeparator(separator_);
    SearchReports reports;
    reports.finished = [this](const SearchResult& result) {
        Guarded([&] { SearchFinished(result); }, &result.job.query);
    };
    reports.stopped = [this](const SearchJob& job) { Guarded([this] { SearchEnded(); }, &job.query); };
    reports.failed = [this](const SearchJob& job, const QString& reason) {
        Guarded([&] { SearchFailed(job, reason); }, &job.query);
    };
    reports.waitingUntil = [this](const QDateTime& until) {
        if (until.isValid()) {
            waitingForSite_ = true;
            siteWaitEnd_ = until;
            emit phaseChanged(RunPhase::WaitingForSite);
        } else if (waitingForSite_) {
            waitingForSite_ = false;
            siteWaitEnd_ = {};
            if (!stopRequested_)
                emit phaseChanged(paused_ ? RunPhase::Pausing : RunPhase::Running);
        }
        emit waitingUntil(until);
    };
    reports.requestEnded = [this](const PageRequestRecord& record) { emit requestEnded(record); };
    pool_ = std::make_unique<ConnectionPool>(gate(), std::move(reports));
}

HarvestRun::~HarvestRun()
{
    // Without an end, the country's files stay as a killed run leaves them.
    ++generation_;
    pool_.reset();
}

PageEngine& HarvestRun::pageEngine()
{
    return pool_->engine(0);
}

void HarvestRun::setCountryList(const CountriesToVisit* countries)
{
    countries_ = countries;
}

void HarvestRun::setCountryNames(const CountryNameMap* names)
{
    names_ = names;
}

void HarvestRun::setSiteAddress(const QString& address)
{
    siteAddress_ = address;
}

void HarvestRun::setDecimalSeparator(QChar separator)
{
    separator_ = separator;
    results_->setDecimalSeparator(separator);
}

void HarvestRun::setRetryPauseMs(int ms)
{
    pool_->setRetryPauseMs(ms);
}

void HarvestRun::setFetchSettings(const FetchSettings& settings)
{
    pool_->setFetchSettings(settings);
}

void HarvestRun::setRequestIntervalMs(int ms)
{
    pool_->setRequestIntervalMs(ms);
}

qint64 HarvestRun::Requests() const
{
    return pool_->requests();
}

double HarvestRun::progress() const
{
    if (countriesSelected_ <= 0)
        return running_ ? 0.0 : 1.0;
    const SearchScheduler* scheduler = harvest_ ? harvest_->countryScheduler() : nullptr;
    const double current = scheduler ? scheduler->coveredShare() : 0.0;
    return qBound(0.0, (countriesDone_ + current) / countriesSelected_, 1.0);
}

void HarvestRun::EmitCounters()
{
    emit citiesChanged(countryCities_);
    emit totalFoundChanged(totalFound_);
    emit countryChanged(QStringLiteral("-"));
    emit queryChanged(QStringLiteral("-"));
    emit queriesChanged(queries_);
    emit countriesDoneChanged(countriesDone_, countriesSelected_);
}

// ---- checkpoints -------------------------------------------------------------

void HarvestRun::WhenNotPaused(std::function<void()> go)
{
    if (!paused_ || stopRequested_) {
        go();
        return;
    }
    const quint64 generation = generation_;
    waiters_.push_back([this, generation, go = std::move(go)] {
        if (generation == generation_ && running_)
            go();
    });
}

void HarvestRun::ReleaseWaiters()
{
    // From the event loop, not from inside the click that ended the pause; a
    // pause again before then holds them anew.
    for (auto& waiter : std::exchange(waiters_, {})) {
        QMetaObject::invokeMethod(
            this, [this, waiter = std::move(waiter)]() mutable { WhenNotPaused(std::move(waiter)); },
            Qt::QueuedConnection);
    }
}

void HarvestRun::Pause()
{
    paused_ = !paused_;
    EmitRunState();
    emit phaseChanged(paused_ ? RunPhase::Pausing : RunPhase::Running);
    if (!paused_)
        ReleaseWaiters();
}

void HarvestRun::Stop()
{
    emit phaseChanged(RunPhase::Stopping);
    stopRequested_ = true;
    if (!running_)
        return;
    ReleaseWaiters();
    // A load or a wait in progress ends at once instead of running to completion.
    const quint64 generation = generation_;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == generation_)
            pool_->interruptAll();
    });
}

void HarvestRun::StopNow()
{
    if (!running_)
        return;
    if (stepDepth_ > 0) {
        // Called from a handler of one of the run's own signals: end the run
        // as soon as that step has returned.
        Stop();
        QTimer::singleShot(0, this, &HarvestRun::StopNow);
        return;
    }
    if (!stopRequested_)
        Stop(); // the waiters of a pause are released: the run's end makes them void
    pool_->interruptAll();
    if (!running_)
        return;
    // Nothing in flight came to a checkpoint: end the country here.
    if (harvest_->inCountry())
        Guarded([this] { StopCountry(false); });
    else
        EndRun();
}

void HarvestRun::Guarded(const std::function<void()>& step, const QString* query)
{
    ++stepDepth_;
    const auto leave = qScopeGuard([this] { --stepDepth_; });
    try {
        step();
    } catch (const AppError& error) {
        FailRun(error.description(), query);
    } catch (const std::exception& error) {
        FailRun(QStringLiteral("An unexpected error occurred: %1.").arg(QString::fromLocal8Bit(error.what())),
                query);
    }
}

// ---- the walk ----------------------------------------------------------------

void HarvestRun::ClearResults()
{
    results_->clear();
    totalFound_ = countryCities_ = queries_ = countriesDone_ = countriesSelected_ = 0;
    emit phaseChanged(RunPhase::Ready);
    emit citiesChanged(0);
    emit totalFoundChanged(0);
    emit countryChanged(QStringLiteral("-"));
    emit queryChanged(QStringLiteral("-"));
    emit queriesChanged(0);
    emit countriesDoneChanged(0, 0);
}

bool HarvestRun::IsTicked(int row) const
{
    return countries_ && row < countries_->count() && countries_->ticked(row);
}

QString HarvestRun::CodeAt(int row) const
{
    return countries_ && row < countries_->count() ? countries_->code(row) : QString();
}

QString HarvestRun::CountryName(const QString& code) const
{
    return names_ ? names_->value(code) : QString();
}

void HarvestRun::Start()
{
    if (running_)
        return;
    ++generation_;
    running_ = true;
    stopRequested_ = false;
    paused_ = false;
    waiters_.clear();
    EmitRunState();
    results_->clear();
    totalFound_ = countryCities_ = queries_ = countriesDone_ = 0;
    emit phaseChanged(RunPhase::Running);
    failure_.reset();
    skipped_.clear();
    charactersReplaced_ = false;
    unresolved_.clear();
    fewerTowns_.clear();
    currentCode_.clear();
    currentQuery_.clear();
    // Settings saved while the run goes on take effect at the next Start: a
    // country's lines all come from one template and one site.
    runFormat_ = outputFormat_;
    runSiteAddress_ = siteAddress_;
    harvest_ = makeHarvest_(mode_, connections_, [this](const TownRecord& town) {
        return FormOutputLine(runFormat_, town, separator_);
    });
    pool_->setActive(harvest_->connections());
    pool_->setSiteAddress(runSiteAddress_);
    pool_->setReuseForm(harvest_->reuseForm());
    pool_->resetRequests();
    pool_->forgetTownTable(); // each run learns the site's pages anew

    folder_ = outputFolder_;
    try {
        MakeFolderTree(folder_);
    } catch (const AppError& error) {
        FailRun(QStringLiteral("Cannot create the output folder \"%1\": %2. Choose another output folder in the "
                               "settings.")
                    .arg(folder_, error.description()));
        return;
    }
    try {
        lock_ = std::make_unique<HarvestFolderLock>(folder_);
        journal_ = std::make_unique<HarvestJournal>(folder_);
    } catch (const AppError& error) {
        FailRun(error.description());
        return;
    }
    countriesSelected_ = 0;
    const int listed = countries_ ? countries_->count() : 0;
    for (int row = 0; row < listed; ++row)
        if (IsTicked(row))
            ++countriesSelected_;
    emit countriesDoneChanged(countriesDone_, countriesSelected_);
    if (resume_ != Resume::OnlyUnfinished) {
        // Every country of the run is unfinished until it completes, so that a
        // resume after a kill also harvests those not yet begun.
        try {
            const std::unique_ptr<SearchScheduler> fresh = harvest_->newScheduler();
            QList<JournalEntry> entries;
            for (int row = 0; row < listed; ++row) {
                const QString code = CodeAt(row);
                if (IsTicked(row) && IsPlainFileNameCode(code))
                    entries << JournalEntry{code,         fresh->saveState(), 0, 0, fresh->upcoming(), false,
                                            runFormat_, runSiteAddress_};
            }
            journal_->addMissing(entries); // one step: a kill leaves all of them or none
        } catch (const AppError& error) {
            FailRun(error.description());
            return;
        }
    }

    rows_ = countries_ ? countries_->count() : 0;
    row_ = 0;
    // The walk goes on from the event loop: Start returns at once.
    const quint64 generation = generation_;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == generation_ && running_)
            Guarded([this] { NextCountry(); });
    });
}

void HarvestRun::NextCountry()
{
    while (row_ < rows_) {
        const int row = row_++;
        if (!IsTicked(row))
            continue;
        if (stopRequested_)
            break;
        const QString code = CodeAt(row);
        if (!IsPlainFileNameCode(code)) {
            skipped_ << code;
            continue;
        }
        if (FinishedBefore(code))
            continue;
        BeginCountry(code);
        return;
    }
    EndRun();
}

bool HarvestRun::FinishedBefore(const QString& code) const
{
    return resume_ == Resume::OnlyUnfinished && !journal_->entry(code);
}

std::optional<QString> HarvestRun::UpcomingCountry() const
{
    for (int row = row_; row < rows_; ++row) {
        if (!IsTicked(row))
            continue;
        const QString code = CodeAt(row);
        if (IsPlainFileNameCode(code) && !FinishedBefore(code))
            return code;
    }
    return std::nullopt;
}

std::optional<JournalEntry> HarvestRun::ResumeEntry(const QString& code) const
{
    return resume_ == Resume::No ? std::nullopt : journal_->entry(code);
}

void HarvestRun::BeginCountry(const QString& code)
{
    currentCode_ = code;
    currentQuery_.clear();
    emit countryChanged(code);
    // Of this run, as the list: a resumed country's earlier towns are in its file, not in the list.
    countryCities_ = 0;
    std::unique_ptr<RunAhead> ahead = std::move(ahead_);
    if (ahead && ahead->code() != code) {
        pool_->abandon(ahead->code()); // its tick changed meanwhile
        ahead.reset();
    }
    const CountryHarvest::LinesOrigin origin{runFormat_, runSiteAddress_};
    if (!ahead) {
        harvest_->begin(*journal_, folder_, code, CountryName(code), ResumeEntry(code), origin);
        NextSearches();
        return;
    }
    harvest_->begin(*journal_, folder_, code, CountryName(code), ahead->entry(), origin, ahead->takeOrder());
    // What was searched ahead comes back now, in the order it came, before any newer page.
    for (const RunAhead::Page& page : ahead->takePages()) {
        CountQuery();
        if (!TakePage(page.result, page.after))
            return;
    }
    if (const std::optional<RunAhead::Failure>& failure = ahead->failure()) {
        FailRun(failure->reason, &failure->job.query);
        return;
    }
    NextSearches();
}

void HarvestRun::NextSearches()
{
    if (harvest_->scheduler().done()) {
        FinishCountry();
        return;
    }
    const CountryHarvest::Checkpoint checkpoint = harvest_->checkpoint();
    if (checkpoint.stopBeforePause && stopRequested_) {
        SearchEnded();
        return;
    }
    const quint64 generation = generation_;
    WhenNotPaused([this, generation, checkpoint] {
        if (generation != generation_ || !running_ || !harvest_->inCountry())
            return;
        Guarded([&] {
            if (checkpoint.stopAfterPause && stopRequested_)
                SearchEnded();
            else
                Dispatch();
        });
    });
}

void HarvestRun::Dispatch()
{
    const quint64 generation = generation_;
    while (const std::optional<int> connection = pool_->idleConnection()) {
        const std::optional<QString> query = harvest_->scheduler().next();
        if (!query) {
            // Nothing in flight and nothing to make: no completion would ever go on.
            if (pool_->busyWith(currentCode_) == 0) {
                FailRun(NoSearchMessage(currentCode_));
                return;
            }
            if (!DispatchAhead(*connection))
                return;
        } else {
            currentQuery_ = *query;
            emit queryChanged(*query);
            pool_->start(SearchJob{currentCode_, *query, *connection});
        }
        if (generation != generation_ || !harvest_->inCountry())
            return; // the search ended the country or the run at once
    }
}

bool HarvestRun::DispatchAhead(int connection)
{
    if (!harvest_->runsAhead() || stopRequested_)
        return false;
    if (!ahead_) {
        const std::optional<QString> code = UpcomingCountry();
        if (!code || *code == noAheadFor_ || *code == currentCode_)
            return false; // a code ticked twice is searched again only in its turn
        try {
            std::optional<JournalEntry> entry = ResumeEntry(*code);
            CountryHarvest::Order order = harvest_->order(*code, entry, {runFormat_, runSiteAddress_});
            ahead_ = std::make_unique<RunAhead>(*code, std::move(entry), std::move(order));
        } catch (const AppError&) {
            noAheadFor_ = *code; // its begin says what is wrong, in its turn
            return false;
        }
    }
    const std::optional<QString> query = ahead_->next();
    if (!query)
        return false;
    pool_->start(SearchJob{ahead_->code(), *query, connection});
    return true;
}

void HarvestRun::CountQuery()
{
    ++queries_;
    emit queriesChanged(queries_);
}

void HarvestRun::SearchFinished(const SearchResult& result)
{
    if (!running_ || !harvest_->inCountry())
        return;
    if (result.job.countryCode != currentCode_) {
        if (!ahead_ || result.job.countryCode != ahead_->code())
            return;
        if (stopRequested_) {
            SearchEnded();
            return;
        }
        ahead_->finished(result);
        NextSearches();
        return;
    }
    CountQuery();
    if (stopRequested_) {
        // Not recorded: the saved state still lists this search, a resume makes it again.
        SearchEnded();
        return;
    }
    if (TakePage(result, FeedOrder(harvest_->scheduler(), result)))
        NextSearches();
}

void HarvestRun::SearchFailed(const SearchJob& job, const QString& reason)
{
    if (running_ && ahead_ && job.countryCode == ahead_->code() && job.countryCode != currentCode_) {
        ahead_->failed(job, reason); // the country fails when it begins
        NextSearches();
        return;
    }
    FailRun(reason, &job.query);
}

bool HarvestRun::TakePage(const SearchResult& result, const OrderAfter& after)
{
    if (after.stoppedAt) {
        // The lines of this page are not kept: the country can be resumed from
        // it, or from what the order kept of its walk.
        if (after.savesStateAtStop)
            harvest_->endSearch(after.state, after.upcoming);
        FailRun(CutOffAtDepthMessage(QString(*after.stoppedAt).remove(u'*')), &result.job.query);
        return false;
    }
    const QList<TownRecord> towns = harvest_->take(result);
    // The page's rows reach the list and the panels at once: nothing is handled
    // in between, so a panel update per row would only be overwritten.
    if (!towns.isEmpty()) {
        totalFound_ += qint32(towns.size());
        countryCities_ += qint32(towns.size());
        emit citiesChanged(countryCities_);
        emit totalFoundChanged(totalFound_);
        results_->append(towns);
    }
    if (!result.rows.endedEarly && results_->rowCount() > 0)
        emit scrollToLastRow();
    harvest_->endSearch(after.state, after.upcoming);
    emit progressChanged(progress());
    return true;
}

void HarvestRun::SearchEnded()
{
    if (!running_ || !harvest_->inCountry() || !pool_->allIdle())
        return;
    StopCountry(harvest_->stopCountsAsDone());
}

void HarvestRun::FinishCountry()
{
    if (const SearchScheduler* scheduler = harvest_->countryScheduler())
        for (const QString& query : scheduler->unresolvedPrefixes())
            unresolved_ << currentCode_ + u' ' + query;
    const CommitReport commit = harvest_->finish();
    if (const QString line = PreviousHarvestLine(currentCode_, commit.towns,
                                                 commit.previousPartial && !commit.keptPrevious ? -1 : commit.previousTowns,
                                                 commit.keptPrevious);
        !line.isEmpty())
        fewerTowns_ << line;
    currentQuery_.clear();
    ++countriesDone_;
    emit countriesDoneChanged(countriesDone_, countriesSelected_);
    emit progressChanged(progress());
    NextCountry();
}

void HarvestRun::StopCountry(bool countsAsDone)
{
    if (harvest_->inCountry())
        harvest_->stop();
    currentQuery_.clear();
    if (!countsAsDone) {
        EndRun();
        return;
    }
    ++countriesDone_;
    emit countriesDoneChanged(countriesDone_, countriesSelected_);
    NextCountry(); // the stop takes effect before the next ticked country
}

void HarvestRun::FailRun(const QString& reason, const QString* query)
{
    if (!running_)
        return;
    RunFailure failure{currentCode_, currentCode_.isEmpty() ? QString() : CountryName(currentCode_),
                       query ? *query : currentQuery_, reason, {}};
    if (harvest_)
        failure.keptIn = harvest_->fail();
    failure_ = failure;
    EndRun();
}

void HarvestRun::EndRun()
{
    ++generation_;
    pool_->abandonAll(); // other connections' searches of a failed run end unreported
    // A character the locale's set cannot hold is reported once, after the run.
    charactersReplaced_ = harvest_ && harvest_->replacedCharacters();
    const QStringList notices = harvest_ ? harvest_->notices() : QStringList();
    harvest_.reset();
    ahead_.reset();
    noAheadFor_.clear();
    journal_.reset();
    lock_.reset();
    waiters_.clear();
    waitingForSite_ = false;
    siteWaitEnd_ = {};
    stopRequested_ = false;
    paused_ = false;
    running_ = false;
    EmitRunState();
    emit phaseChanged(RunPhase::Ready);
    if (currentCode_.isEmpty())
        EmitCounters(); // no country began: the panels must not keep the last run's numbers
    if (failure_)
        emit runFailed(failure_->message());
    if (!skipped_.isEmpty())
        emit codesSkipped(skipped_, SkippedCodesMessage(skipped_));
    if (charactersReplaced_)
        emit charactersReplaced(ReplacedCharactersMessage(LocaleCharset()));
    if (!unresolved_.isEmpty())
        emit unresolvedPrefixes(unresolved_, UnresolvedPrefixesMessage(unresolved_));
    if (!fewerTowns_.isEmpty())
        emit fewerTownsThanBefore(fewerTowns_, PreviousHarvestsMessage(fewerTowns_));
    for (const QString& notice : notices)
        emit noticed(notice);
    emit runFinished();
}

} // namespace kestrine
