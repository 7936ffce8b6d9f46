#include "harvest/run/HarvestRun.h"

#include "KestrineConfig.h"
#include "harvest/files/CountryFiles.h"
#include "harvest/schedule/CompleteScheduler.h"
#include "harvest/files/CountryOutput.h"
#include "harvest/files/HarvestFolderLock.h"
#include "harvest/schedule/DefaultScheduler.h"
#include "harvest/rules/NumberRules.h"
#include "harvest/rules/OutputTemplate.h"
#include "platform/core/AppError.h"
#include "platform/core/LocaleCharset.h"
#include "platform/PageEngine.h"
#include "platform/core/TrimSpaces.h"
#include "settings/mGeneral.h"

#include <QAbstractItemModel>
#include <QScopeGuard>
#include <QTimer>

namespace kestrine {

namespace {

bool IsSeed(const QString& query)
{
    return query.size() == 2; // one letter and "*"
}

// The query a resumed run would make next, for the journal's messages.
QString UpcomingOf(const SearchScheduler& scheduler)
{
    const auto* walk = dynamic_cast<const DefaultScheduler*>(&scheduler);
    return walk ? walk->upcoming() : QString();
}

TownRecord TownOf(const QString& countryCode, const QString& countryName, const ResultRow& row)
{
    TownRecord town;
    town.countryCode = countryCode;
    town.countryName = countryName;
    town.region = row.region;
    town.town = row.town;
    town.latitude = row.latitude;
    town.longitude = row.longitude;
    town.altitude = row.altitude;
    return town;
}

QString CutOffAtDepthMessage(const QString& stem)
{
    return QStringLiteral("The site still cuts off the results for the prefix \"%1\" (%2 letters), so the "
                          "search cannot be refined any further. Check that the site address leads to a "
                          "town-lookup site that lists at most 200 towns per page.")
        .arg(stem)
        .arg(stem.size());
}

} // namespace

HarvestRun::HarvestRun(PageEngine& engine, QObject* parent)
    : QObject(parent),
      results_(new ResultsModel(this)),
      siteAddress_(QStringLiteral(KESTRINE_DEFAULT_SITE_ADDRESS)),
      outputFormat_(kDefaultFormat),
      separator_(SystemDecimalSeparator())
{
    qRegisterMetaType<kestrine::RunButtons>();
    results_->setDecimalSeparator(separator_);
    AddConnection(engine);
}

void HarvestRun::AddConnection(PageEngine& engine)
{
    auto* fetcher = new SearchFetcher(engine, *this, pacer_);
    fetchers_.emplace_back(fetcher);
    if (retryPauseMs_ >= 0)
        fetcher->setRetryPauseMs(retryPauseMs_);
    connect(fetcher, &SearchFetcher::finished, this, [this](const SearchResult& result) {
        Guarded([&] {
            if (runMode_ == HarvestMode::Complete)
                CompleteSearchFinished(result);
            else
                SearchFinished(result);
        });
    });
    connect(fetcher, &SearchFetcher::stopped, this, [this] {
        Guarded([&] {
            if (runMode_ == HarvestMode::Complete)
                CompleteSearchEnded();
            else
                SearchStopped();
        });
    });
    connect(fetcher, &SearchFetcher::failed, this, [this](const QString&, const QString& reason) { FailRun(reason); });
    connect(fetcher, &SearchFetcher::waitingUntil, this, [this](const QDateTime& until) {
        if (until.isValid()) {
            waitingForSite_ = true;
            emit statusChanged(QStringLiteral("Waiting until %1: the site asked for a pause")
                                   .arg(until.toString(QStringLiteral("HH:mm:ss"))));
        } else if (waitingForSite_) {
            waitingForSite_ = false;
            if (!stopRequested_)
                emit statusChanged(paused_ ? kStatusPausing : kStatusRunning);
        }
        emit waitingUntil(until);
    });
}

HarvestRun::~HarvestRun()
{
    // Without an end, the country's files stay as a killed run leaves them.
    ++generation_;
    fetchers_.clear();
}

void HarvestRun::setCountryList(const QAbstractItemModel* countries)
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
    retryPauseMs_ = ms;
    for (auto& fetcher : fetchers_)
        fetcher->setRetryPauseMs(ms);
}

qint64 HarvestRun::Requests() const
{
    qint64 requests = 0;
    for (const auto& fetcher : fetchers_)
        requests += fetcher->requests();
    return requests;
}

std::unique_ptr<SearchScheduler> HarvestRun::MakeScheduler() const
{
    if (runMode_ == HarvestMode::Complete)
        return std::make_unique<CompleteScheduler>();
    return std::make_unique<DefaultScheduler>();
}

RunButtons HarvestRun::buttons() const
{
    if (!running_)
        return RunButtons::IdleAfterRun();
    return paused_ ? RunButtons::PausedRun() : RunButtons::Running();
}

double HarvestRun::progress() const
{
    if (countriesSelected_ <= 0)
        return running_ ? 0.0 : 1.0;
    const double current = scheduler_ ? scheduler_->coveredShare() : 0.0;
    return qBound(0.0, (countriesDone_ + current) / countriesSelected_, 1.0);
}

void HarvestRun::EmitButtons()
{
    emit buttonsChanged(buttons());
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
    // From the event loop, not from inside the click that ended the pause.
    for (auto& waiter : std::exchange(waiters_, {}))
        QMetaObject::invokeMethod(this, std::move(waiter), Qt::QueuedConnection);
}

void HarvestRun::Pause()
{
    paused_ = !paused_;
    EmitButtons();
    emit statusChanged(paused_ ? kStatusPausing : kStatusRunning);
    if (!paused_)
        ReleaseWaiters();
}

void HarvestRun::Stop()
{
    emit statusChanged(kStatusStopping);
    stopRequested_ = true;
    if (!running_)
        return;
    ReleaseWaiters();
    // A load or a wait in progress ends at once instead of running to completion.
    const quint64 generation = generation_;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != generation_)
            return;
        for (auto& fetcher : fetchers_)
            fetcher->interrupt();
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
        Stop();
    for (auto& waiter : std::exchange(waiters_, {}))
        waiter();
    for (auto& fetcher : fetchers_)
        fetcher->interrupt();
    if (!running_)
        return;
    // Nothing in flight came to a checkpoint: end the country here.
    if (output_)
        Guarded([this] { StopCountry(false); });
    else
        EndRun();
}

void HarvestRun::Guarded(const std::function<void()>& step)
{
    ++stepDepth_;
    const auto leave = qScopeGuard([this] { --stepDepth_; });
    try {
        step();
    } catch (const AppError& error) {
        FailRun(error.description());
    } catch (const std::exception& error) {
        FailRun(QStringLiteral("An unexpected error occurred: %1.").arg(QString::fromLocal8Bit(error.what())));
    }
}

// ---- the walk ----------------------------------------------------------------

void HarvestRun::ClearResults()
{
    results_->clear();
    totalFound_ = countryCities_ = queries_ = countriesDone_ = countriesSelected_ = 0;
    emit statusChanged(kStatusReady);
    emit citiesChanged(0);
    emit totalFoundChanged(0);
    emit countryChanged(QStringLiteral("-"));
    emit queryChanged(QStringLiteral("-"));
    emit queriesChanged(0);
    emit countriesDoneChanged(0, 0);
}

bool HarvestRun::IsTicked(int row) const
{
    if (!countries_)
        return false;
    const QModelIndex index = countries_->index(row, 0);
    return index.isValid() && index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

QString HarvestRun::CodeAt(int row) const
{
    return countries_ ? countries_->index(row, 0).data(CountryCodeRole).toString() : QString();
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
    EmitButtons();
    results_->clear();
    totalFound_ = countryCities_ = queries_ = countriesDone_ = 0;
    emit statusChanged(kStatusRunning);
    failure_.reset();
    skipped_.clear();
    charactersReplaced_ = false;
    unresolved_.clear();
    currentCode_.clear();
    currentQuery_.clear();
    runMode_ = mode_;
    activeConnections_ = runMode_ == HarvestMode::Complete ? connections_ : 1;
    while (int(fetchers_.size()) < activeConnections_) {
        ownEngines_.push_back(std::make_unique<PageEngine>());
        AddConnection(*ownEngines_.back());
    }
    for (auto& fetcher : fetchers_) {
        fetcher->setSiteAddress(siteAddress_);
        fetcher->setReuseForm(runMode_ == HarvestMode::Complete);
        fetcher->resetRequests();
    }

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
    const int listed = countries_ ? countries_->rowCount() : 0;
    for (int row = 0; row < listed; ++row)
        if (IsTicked(row))
            ++countriesSelected_;
    emit countriesDoneChanged(countriesDone_, countriesSelected_);
    if (resume_ != Resume::OnlyUnfinished) {
        // Every country of the run is unfinished until it completes, so that a
        // resume after a kill also harvests those not yet begun.
        try {
            const std::unique_ptr<SearchScheduler> fresh = MakeScheduler();
            for (int row = 0; row < listed; ++row) {
                const QString code = CodeAt(row);
                if (IsTicked(row) && IsPlainFileNameCode(code) && !journal_->entry(code))
                    journal_->put(JournalEntry{code, fresh->saveState(), 0, 0, UpcomingOf(*fresh), false});
            }
        } catch (const AppError& error) {
            FailRun(error.description());
            return;
        }
    }

    rows_ = countries_ ? countries_->rowCount() : 0;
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
        if (resume_ == Resume::OnlyUnfinished && !journal_->entry(code))
            continue; // finished before the interruption
        BeginCountry(code);
        return;
    }
    EndRun();
}

void HarvestRun::BeginCountry(const QString& code)
{
    currentCode_ = code;
    currentQuery_.clear();
    emit countryChanged(code);
    countryCities_ = 0;

    scheduler_ = MakeScheduler();
    towns_ = TownSet();
    output_ = std::make_unique<CountryOutput>(*journal_, folder_, code);
    const std::optional<JournalEntry> entry =
        resume_ == Resume::No ? std::nullopt : journal_->entry(code);
    const bool usable = entry && scheduler_->restoreState(entry->searchState);
    if (!usable)
        scheduler_ = MakeScheduler();
    bool resumed = false;
    if (usable && entry->partBytes > 0) {
        output_->resume(*entry);
        // The complete harvest's .part file holds its towns: read them back.
        resumed = runMode_ == HarvestMode::Default || towns_.restoreState(output_->partContents());
        if (!resumed) {
            scheduler_ = MakeScheduler();
            output_ = std::make_unique<CountryOutput>(*journal_, folder_, code);
        }
    }
    if (resumed) {
        countryCities_ = runMode_ == HarvestMode::Complete ? qint32(towns_.size()) : entry->towns;
    } else {
        output_->begin();
        // Recorded at once, so that a run killed before its first search ends
        // still leaves the country unfinished.
        output_->endSearch(scheduler_->saveState(), 0, UpcomingOf(*scheduler_));
    }
    if (runMode_ == HarvestMode::Complete)
        DispatchSearches();
    else
        NextSearch();
}

void HarvestRun::NextSearch()
{
    if (scheduler_->done()) {
        FinishCountry();
        return;
    }
    const QString query = UpcomingOf(*scheduler_);
    const quint64 generation = generation_;
    auto proceed = [this, generation] {
        if (generation == generation_ && running_)
            Guarded([this] { Submit(); });
    };
    if (IsSeed(query)) {
        // Before a seed: the stop test, then the pause.
        if (stopRequested_) {
            StopCountry(false);
            return;
        }
        WhenNotPaused(proceed);
    } else {
        // Before a refinement: the pause, then the stop test.
        WhenNotPaused([this, generation, proceed] {
            if (generation != generation_ || !running_)
                return;
            if (stopRequested_)
                Guarded([this] { SearchStopped(); });
            else
                proceed();
        });
    }
}

void HarvestRun::Submit()
{
    const std::optional<QString> query = scheduler_->next();
    if (!query)
        return;
    currentQuery_ = *query;
    emit queryChanged(*query);
    fetchers_.front()->start(currentCode_, *query);
}

void HarvestRun::SearchFinished(const SearchResult& result)
{
    ++queries_;
    emit queriesChanged(queries_);
    if (stopRequested_) {
        // The stop test before the first row.
        SearchStopped();
        return;
    }

    const QString stem = QString(result.query).remove(u'*');
    if (!result.rows.endedEarly && result.cutOffNotice && stem.size() >= kMaxPrefixLength) {
        // The lines of this page are not kept: the country can be resumed from it.
        FailRun(CutOffAtDepthMessage(stem));
        return;
    }
    const QString countryName = CountryName(result.countryCode);
    SearchOutcome outcome;
    outcome.query = result.query;
    QList<TownRecord> towns;
    towns.reserve(result.rows.rows.size());
    for (const ResultRow& row : result.rows.rows) {
        const TownRecord& town = towns.emplace_back(TownOf(result.countryCode, countryName, row));
        output_->appendLine(FormOutputLine(outputFormat_, town, separator_));
        outcome.townNames << row.townCell;
    }
    // The page's rows reach the list and the panels at once: nothing is handled
    // in between, so a panel update per row would only be overwritten.
    if (!towns.isEmpty()) {
        totalFound_ += qint32(towns.size());
        countryCities_ += qint32(towns.size());
        emit citiesChanged(countryCities_);
        emit totalFoundChanged(totalFound_);
        results_->append(towns);
    }
    // A row of four cells or fewer ends the search: no scroll and no refinement.
    if (!result.rows.endedEarly) {
        if (results_->rowCount() > 0)
            emit scrollToLastRow();
        outcome.cutOff = result.cutOffNotice;
    }
    scheduler_->finished(outcome);
    output_->endSearch(scheduler_->saveState(), countryCities_, UpcomingOf(*scheduler_));
    emit progressChanged(progress());
    NextSearch();
}

void HarvestRun::SearchStopped()
{
    // A search cut short by a stop unwinds the whole seed; when that seed was
    // the last one, its seed loop has run to its end and the country counts as done.
    StopCountry(currentQuery_.startsWith(u'z'));
}

// ---- the complete harvest ----------------------------------------------------

void HarvestRun::DispatchSearches()
{
    if (stopRequested_) {
        CompleteSearchEnded();
        return;
    }
    if (scheduler_->done()) {
        FinishCountry();
        return;
    }
    const quint64 generation = generation_;
    WhenNotPaused([this, generation] {
        if (generation == generation_ && running_ && output_)
            Guarded([this] { FillConnections(); });
    });
}

void HarvestRun::FillConnections()
{
    if (stopRequested_) {
        CompleteSearchEnded();
        return;
    }
    for (int n = 0; n < activeConnections_; ++n) {
        SearchFetcher& fetcher = *fetchers_[std::size_t(n)];
        if (!fetcher.idle())
            continue;
        const std::optional<QString> query = scheduler_->next();
        if (!query)
            break;
        currentQuery_ = *query;
        emit queryChanged(*query);
        fetcher.start(currentCode_, *query);
    }
}

void HarvestRun::CompleteSearchFinished(const SearchResult& result)
{
    if (!running_ || !output_)
        return;
    ++queries_;
    emit queriesChanged(queries_);
    if (stopRequested_) {
        // Not recorded: the saved state still lists this search, a resume makes it again.
        CompleteSearchEnded();
        return;
    }
    const QString countryName = CountryName(result.countryCode);
    SearchOutcome outcome;
    outcome.query = result.query;
    QList<TownRecord> added;
    for (const ResultRow& row : result.rows.rows) {
        const TownRecord town = TownOf(result.countryCode, countryName, row);
        bool changed = false;
        if (towns_.add(town, &changed))
            added.append(town);
        if (changed)
            output_->appendRaw(TownSet::Encode(town));
        outcome.townNames << row.townCell;
    }
    if (!added.isEmpty()) {
        totalFound_ += qint32(added.size());
        countryCities_ += qint32(added.size());
        emit citiesChanged(countryCities_);
        emit totalFoundChanged(totalFound_);
        results_->append(added);
    }
    if (!result.rows.endedEarly) {
        if (!added.isEmpty())
            emit scrollToLastRow();
        outcome.cutOff = result.cutOffNotice;
    }
    auto& walk = static_cast<CompleteScheduler&>(*scheduler_);
    walk.finished(outcome);
    if (const std::optional<QString> at = walk.stoppedAt()) {
        FailRun(CutOffAtDepthMessage(QString(*at).remove(u'*')));
        return;
    }
    output_->endSearch(scheduler_->saveState(), countryCities_, QString());
    emit progressChanged(progress());
    DispatchSearches();
}

// A stop ends the country once no search is in flight any more.
void HarvestRun::CompleteSearchEnded()
{
    if (!running_ || !output_)
        return;
    for (int n = 0; n < activeConnections_; ++n)
        if (!fetchers_[std::size_t(n)]->idle())
            return;
    StopCountry(false);
}

QStringList HarvestRun::CompleteLines() const
{
    QStringList lines;
    for (const TownRecord& town : towns_.ordered())
        lines << FormOutputLine(outputFormat_, town, separator_);
    return lines;
}

void HarvestRun::AbandonSearches()
{
    for (auto& fetcher : fetchers_)
        fetcher->abandon();
}

void HarvestRun::FinishCountry()
{
    NoteReplacedCharacters();
    if (runMode_ == HarvestMode::Complete)
        output_->complete(CompleteLines());
    else
        output_->complete();
    output_.reset();
    currentQuery_.clear();
    ++countriesDone_;
    emit countriesDoneChanged(countriesDone_, countriesSelected_);
    emit progressChanged(progress());
    if (runMode_ == HarvestMode::Complete)
        for (const QString& query : static_cast<const CompleteScheduler&>(*scheduler_).unresolvedPrefixes())
            unresolved_ << currentCode_ + u' ' + query;
    scheduler_.reset();
    NextCountry();
}

void HarvestRun::StopCountry(bool countsAsDone)
{
    if (output_) {
        NoteReplacedCharacters();
        std::unique_ptr<CountryOutput> output = std::move(output_);
        if (runMode_ == HarvestMode::Complete)
            output->stop(scheduler_->saveState(), countryCities_, QString(), CompleteLines());
        else
            output->stop(scheduler_->saveState(), countryCities_, UpcomingOf(*scheduler_));
    }
    scheduler_.reset();
    currentQuery_.clear();
    if (!countsAsDone) {
        EndRun();
        return;
    }
    ++countriesDone_;
    emit countriesDoneChanged(countriesDone_, countriesSelected_);
    NextCountry(); // the stop takes effect before the next ticked country
}

// A character the locale's set cannot hold is reported once, after the run.
void HarvestRun::NoteReplacedCharacters()
{
    if (output_ && output_->replacedCharacters())
        charactersReplaced_ = true;
}

void HarvestRun::FailRun(const QString& reason)
{
    if (!running_)
        return;
    RunFailure failure{currentCode_, currentCode_.isEmpty() ? QString() : CountryName(currentCode_),
                       currentQuery_, reason, {}};
    if (output_) {
        NoteReplacedCharacters();
        failure.keptIn = output_->fail();
        output_.reset();
    }
    failure_ = failure;
    EndRun();
}

void HarvestRun::EndRun()
{
    ++generation_;
    AbandonSearches(); // other connections' searches of a failed run end unreported
    output_.reset();
    scheduler_.reset();
    journal_.reset();
    lock_.reset();
    waiters_.clear();
    waitingForSite_ = false;
    stopRequested_ = false;
    paused_ = false;
    running_ = false;
    EmitButtons();
    emit statusChanged(kStatusReady);
    if (failure_)
        emit runFailed(failure_->message());
    if (!skipped_.isEmpty())
        emit codesSkipped(skipped_, SkippedCodesMessage(skipped_));
    if (charactersReplaced_)
        emit charactersReplaced(ReplacedCharactersMessage(LocaleCharset()));
    if (!unresolved_.isEmpty())
        emit unresolvedPrefixes(unresolved_, UnresolvedPrefixesMessage(unresolved_));
    emit runFinished();
}

} // namespace kestrine
