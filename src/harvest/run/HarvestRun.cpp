#include "harvest/run/HarvestRun.h"

#include "KestrineConfig.h"
#include "harvest/files/CountryOutput.h"
#include "harvest/rules/NumberRules.h"
#include "harvest/rules/OutputTemplate.h"
#include "harvest/run/RunFolder.h"
#include "platform/core/AppError.h"
#include "platform/core/LocaleCharset.h"

#include <QScopeGuard>
#include <QTimer>

namespace kestrine {

HarvestRun::HarvestRun(QObject* parent)
    : QObject(parent),
      makeHarvest_(&CountryHarvest::Make),
      siteAddress_(QStringLiteral(KESTRINE_DEFAULT_SITE_ADDRESS)),
      outputFormat_(kDefaultFormat),
      separator_(SystemDecimalSeparator())
{
    qRegisterMetaType<kestrine::RunPhase>();
    SearchReports reports;
    reports.finished = [this](const SearchResult& result) {
        Guarded([&] { SearchFinished(result); }, &result.job.query);
    };
    reports.stopped = [this](const SearchJob& job) { Guarded([this] { SearchEnded(); }, &job.query); };
    reports.failed = [this](const SearchJob& job, const QString& reason) {
        Guarded([&] { SearchFailed(job, reason); }, &job.query);
    };
    reports.waitingUntil = [this](const QDateTime& until) {
        if (const std::optional<RunPhase> phase = gate_.siteWaits(until))
            emit phaseChanged(*phase);
        emit waitingUntil(until);
    };
    reports.requestEnded = [this](const PageRequestRecord& record) { emit requestEnded(record); };
    pool_ = std::make_unique<ConnectionPool>(gate_, std::move(reports));
}

HarvestRun::~HarvestRun()
{
    // Without an end, the country's files stay as a killed run leaves them.
    ++generation_;
    pool_.reset();
}

double HarvestRun::progress() const
{
    if (countriesSelected_ <= 0)
        return running_ ? 0.0 : 1.0;
    const double current = Current() ? Current()->order().coveredShare() : 0.0;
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

void HarvestRun::Pause()
{
    gate_.togglePause();
    EmitRunState();
    emit phaseChanged(gate_.paused() ? RunPhase::Pausing : RunPhase::Running);
}

void HarvestRun::Stop()
{
    emit phaseChanged(RunPhase::Stopping);
    gate_.requestStop();
    if (!running_)
        return;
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
    if (!gate_.StopRequested())
        Stop(); // the waiters of a pause are released: the run's end makes them void
    pool_->interruptAll();
    if (!running_)
        return;
    // Nothing in flight came to a checkpoint: end the country here.
    if (Current())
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

void HarvestRun::ClearResults()
{
    emit resultsCleared();
    totalFound_ = countryCities_ = queries_ = countriesDone_ = countriesSelected_ = 0;
    emit phaseChanged(RunPhase::Ready);
    EmitCounters();
}

void HarvestRun::Start()
{
    if (running_)
        return;
    ++generation_;
    running_ = true;
    gate_.reset();
    EmitRunState();
    emit resultsCleared();
    totalFound_ = countryCities_ = queries_ = countriesDone_ = 0;
    emit phaseChanged(RunPhase::Running);
    report_ = {};
    // Settings saved while the run goes on take effect at the next Start: a
    // country's lines all come from one template and one site.
    origin_ = {outputFormat_, siteAddress_};
    harvest_ = makeHarvest_(mode_, connections_, [format = origin_.outputFormat, this](const TownRecord& town) {
        return FormOutputLine(format, town, separator_);
    });
    pool_->beginRun(harvest_->connections(), origin_.siteAddress, harvest_->reuseForm());

    try {
        folder_ = std::make_unique<RunFolder>(outputFolder_);
        walk_ = std::make_unique<CountryWalk>(countries_, resume_, folder_->journal(), *harvest_, origin_, names_,
                                              [this](CountrySearch& dropped) {
                                                  pool_->abandon(dropped); // its searches end unreported
                                                  report_.countryDropped(dropped);
                                              });
        countriesSelected_ = walk_->tickedCount();
        emit countriesDoneChanged(countriesDone_, countriesSelected_);
        if (resume_ != Resume::OnlyUnfinished)
            folder_->recordUnfinished(walk_->tickedFileCodes(), *harvest_->newScheduler(), origin_);
    } catch (const AppError& error) {
        FailRun(error.description());
        return;
    }
    // The walk goes on from the event loop: Start returns at once.
    const quint64 generation = generation_;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == generation_ && running_)
            Guarded([this] { NextCountry(); });
    });
}

void HarvestRun::NextCountry()
{
    if (const std::optional<QString> code = walk_->next(gate_.StopRequested()))
        BeginCountry(*code);
    else
        EndRun();
}

void HarvestRun::BeginCountry(const QString& code)
{
    emit countryChanged(code);
    // Of this run, as the list: a resumed country's earlier towns are in its file, not in the list.
    countryCities_ = 0;
    CountrySearch& country = walk_->begin(code);
    country.begin(folder_->journal(), folder_->path(), origin_);
    // What was searched ahead comes back now, in the order it came, before any newer page.
    for (const CountrySearch::Page& page : country.takeWaitingPages()) {
        CountQuery();
        if (!TakePage(country, page.result, page.after))
            return;
    }
    if (const std::optional<CountrySearch::Failure>& failure = country.failure())
        FailRun(failure->reason, &failure->job.query);
    else
        NextSearches();
}

void HarvestRun::NextSearches()
{
    CountrySearch* country = Current();
    if (country->order().done()) {
        FinishCountry();
        return;
    }
    const ModeCountry::Checkpoint checkpoint = country->way().checkpoint();
    if (checkpoint.stopBeforePause && gate_.StopRequested()) {
        SearchEnded();
        return;
    }
    const quint64 generation = generation_;
    gate_.WhenNotPaused([this, generation, checkpoint] {
        if (generation != generation_ || !running_ || !Current())
            return;
        Guarded([&] {
            if (checkpoint.stopAfterPause && gate_.StopRequested())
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
        CountrySearch& country = *Current();
        const std::optional<QString> query = country.order().next();
        if (!query) {
            // Nothing in flight and nothing to make: no completion would ever go on.
            if (pool_->busyWith(country) == 0) {
                FailRun(NoSearchMessage(country.code()));
                return;
            }
            if (!DispatchAhead(*connection))
                return;
        } else {
            country.setLastQuery(*query);
            emit queryChanged(*query);
            pool_->start(SearchJob{country.code(), *query, *connection, country.weak_from_this()});
        }
        if (generation != generation_ || !Current())
            return; // the search ended the country or the run at once
    }
}

bool HarvestRun::DispatchAhead(int connection)
{
    if (!harvest_->runsAhead() || gate_.StopRequested())
        return false;
    const std::shared_ptr<CountrySearch> ahead = walk_->ahead();
    const std::optional<QString> query = ahead ? ahead->nextAhead() : std::nullopt;
    if (!query)
        return false;
    pool_->start(SearchJob{ahead->code(), *query, connection, ahead});
    return true;
}

void HarvestRun::CountQuery()
{
    ++queries_;
    emit queriesChanged(queries_);
}

void HarvestRun::SearchFinished(const SearchResult& result)
{
    const std::shared_ptr<CountrySearch> country = result.job.country.lock();
    if (!running_ || !Current() || !country)
        return;
    if (country->begun())
        CountQuery();
    if (gate_.StopRequested()) {
        // Not recorded: the saved state still lists this search, a resume makes it again.
        SearchEnded();
        return;
    }
    if (!country->begun())
        country->keepAhead(result); // taken when the country begins
    else if (!TakePage(*country, result, country->feed(result)))
        return;
    NextSearches();
}

void HarvestRun::SearchFailed(const SearchJob& job, const QString& reason)
{
    const std::shared_ptr<CountrySearch> country = job.country.lock();
    if (running_ && country && country->failedAhead(job, reason))
        NextSearches(); // the country fails when it begins
    else
        FailRun(reason, &job.query);
}

bool HarvestRun::TakePage(CountrySearch& country, const SearchResult& result, const OrderAfter& after)
{
    if (after.stoppedAt) {
        country.stoppedAt(after);
        FailRun(CutOffAtDepthMessage(QString(*after.stoppedAt).remove(u'*')), &result.job.query);
        return false;
    }
    const QList<TownRecord> towns = country.take(result);
    // The page's rows reach the list and the panels at once: nothing is handled
    // in between, so a panel update per row would only be overwritten.
    if (!towns.isEmpty()) {
        totalFound_ += qint32(towns.size());
        countryCities_ += qint32(towns.size());
        emit citiesChanged(countryCities_);
        emit totalFoundChanged(totalFound_);
        emit townsFound(towns);
    }
    if (!result.rows.endedEarly && totalFound_ > 0)
        emit scrollToLastRow();
    country.endSearch(after.state, after.upcoming);
    emit progressChanged(progress());
    return true;
}

void HarvestRun::SearchEnded()
{
    if (!running_ || !Current() || !pool_->allIdle())
        return;
    StopCountry(Current()->way().stopCountsAsDone());
}

void HarvestRun::FinishCountry()
{
    CountrySearch& country = *Current();
    report_.orderDone(country);
    report_.countryFinished(country.code(), country.finish());
    emit countriesDoneChanged(++countriesDone_, countriesSelected_);
    emit progressChanged(progress());
    NextCountry();
}

void HarvestRun::StopCountry(bool countsAsDone)
{
    if (CountrySearch* country = Current())
        country->stop();
    if (!countsAsDone) {
        EndRun();
        return;
    }
    emit countriesDoneChanged(++countriesDone_, countriesSelected_);
    NextCountry(); // the stop takes effect before the next ticked country
}

void HarvestRun::FailRun(const QString& reason, const QString* query)
{
    if (!running_)
        return;
    report_.fail(walk_ ? walk_->searching().last() : nullptr, reason, query);
    EndRun();
}

void HarvestRun::EndRun()
{
    ++generation_;
    pool_->abandonAll(); // other connections' searches of a failed run end unreported
    const bool anyCountryBegan = walk_ && walk_->searching().last();
    if (walk_) {
        walk_->dropAll();
        report_.skipped = walk_->skipped();
    }
    walk_.reset();
    harvest_.reset();
    folder_.reset();
    gate_.reset();
    running_ = false;
    EmitRunState();
    emit phaseChanged(RunPhase::Ready);
    if (!anyCountryBegan)
        EmitCounters(); // no country began: the panels must not keep the last run's numbers
    EmitEndMessages();
    emit runFinished();
}

void HarvestRun::EmitEndMessages()
{
    if (report_.failure)
        emit runFailed(report_.failure->message());
    if (!report_.skipped.isEmpty())
        emit codesSkipped(report_.skipped, SkippedCodesMessage(report_.skipped));
    // A character the locale's set cannot hold is reported once, after the run.
    if (report_.charactersReplaced)
        emit charactersReplaced(ReplacedCharactersMessage(LocaleCharset()));
    if (!report_.unresolved.isEmpty())
        emit unresolvedPrefixes(report_.unresolved, UnresolvedPrefixesMessage(report_.unresolved));
    if (!report_.fewerTowns.isEmpty())
        emit fewerTownsThanBefore(report_.fewerTowns, PreviousHarvestsMessage(report_.fewerTowns));
    for (const QString& notice : report_.notices)
        emit noticed(notice);
}

} // namespace kestrine
