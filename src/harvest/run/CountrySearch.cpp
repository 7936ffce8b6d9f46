/*
 * Takes one country from its making, through its searches, to the end of its output. feed() gives
 * a page to the order and returns a snapshot of it; for a country searched ahead, keepAhead()
 * stores page and snapshot together until begin() has attached the output. From then on take()
 * passes a page's towns to the output and endSearch() records the state that belongs to them,
 * until finish(), stop() or fail() detaches it. A country from Unsearchable() has a null way_, so
 * order() and way() must not be used on it.
 */
#include "harvest/run/CountrySearch.h"

#include "harvest/files/CountryOutput.h"
#include "harvest/files/PartFiles.h"
#include "harvest/files/ResumePolicy.h"
#include "harvest/run/CountryHarvest.h"
#include "platform/core/AppError.h"

#include <QScopeGuard>

namespace kestrine {

namespace {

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

} // namespace

CountrySearch::CountrySearch(QString code, QString name) : code_(std::move(code)), name_(std::move(name)) {}

CountrySearch::~CountrySearch() = default;

std::shared_ptr<CountrySearch> CountrySearch::Make(const CountryHarvest& harvest, const QString& code,
                                                   const QString& name, std::optional<JournalEntry> resumeFrom,
                                                   const LinesOrigin& origin)
{
    // Lines of another template never join those in the .part file.
    if (const QString mismatch = resumeFrom ? ResumeMismatch(*resumeFrom, origin.outputFormat) : QString();
        !mismatch.isEmpty())
        throw AppError(kResumeImpossible, kPartFileSource, mismatch);
    std::shared_ptr<CountrySearch> country(new CountrySearch(code, name));
    country->way_ = harvest.newCountry();
    SearchScheduler& order = country->order();
    const bool restored = resumeFrom && order.restoreState(resumeFrom->searchState);
    // Nothing is lost by starting afresh a country that wrote no towns yet.
    if (resumeFrom && !restored && resumeFrom->partBytes > 0)
        throw AppError(kResumeImpossible, kPartFileSource,
                       CountryHarvest::CannotContinue(code, resumeFrom->searchState, harvest.mode()));
    // A restored order without bytes in the .part file still goes on from its restored state, but
    // begin() then opens fresh output instead of continuing the file.
    country->resumes_ = restored && resumeFrom->partBytes > 0;
    country->resumeFrom_ = std::move(resumeFrom);
    // Taken before any search is handed out: searching ahead moves the order on, while begin()
    // must journal a state in which none of the waiting pages counts as done.
    country->freshState_ = order.saveState();
    country->freshUpcoming_ = order.upcoming();
    return country;
}

std::shared_ptr<CountrySearch> CountrySearch::Unsearchable(const QString& code, const QString& name)
{
    return std::shared_ptr<CountrySearch>(new CountrySearch(code, name));
}

OrderAfter CountrySearch::feed(const SearchResult& result)
{
    SearchOutcome outcome;
    outcome.query = result.job.query;
    for (const ResultRow& row : result.rows.rows)
        outcome.townNames << row.townCell;
    // A row of four cells or fewer ends the search: no scroll and no refinement.
    if (!result.rows.endedEarly)
        outcome.cutOff = result.cutOffNotice;
    SearchScheduler& scheduler = order();
    scheduler.finished(outcome);
    // The state is saved now, not when the page is written: pages fed meanwhile would move the
    // order on, and a resume from that later state would pass over searches whose towns never
    // reached the file.
    return {scheduler.stoppedAt(), scheduler.savesStateAtStop(), scheduler.saveState(), scheduler.upcoming()};
}

// Looking at the last waiting page is enough, since keepAhead() adds nothing after a page at which
// the order stopped.
bool CountrySearch::held() const
{
    // The country fails when it begins: nothing more of it is worth searching.
    return !way_ || failure_ || (!pages_.empty() && pages_.back().after.stoppedAt);
}

std::optional<QString> CountrySearch::nextAhead()
{
    return held() ? std::nullopt : order().next();
}

// Results still in flight when a failure or a stop was noted are dropped here, before the order
// can learn from them.
void CountrySearch::keepAhead(const SearchResult& result)
{
    if (!held())
        pages_.push_back({result, feed(result)});
}

// Only the first failure is kept, and none after the order has stopped; true is returned for the
// dropped ones too, so they do not become the run's.
bool CountrySearch::failedAhead(const SearchJob& job, const QString& reason)
{
    if (begun())
        return false;
    if (!held())
        failure_ = Failure{job, reason};
    return true;
}

void CountrySearch::begin(HarvestJournal& journal, const QString& folder, const LinesOrigin& origin)
{
    folder_ = folder;
    towns_ = 0;
    output_ = std::make_unique<CountryOutput>(journal, folder, code_);
    // When resume() or begin() throws, begun() turns false again and fail() finds no output to
    // end.
    auto undo = qScopeGuard([this] { output_.reset(); });
    if (resumes_) {
        output_->resume(*resumeFrom_);
        towns_ = way_->resumeTowns(*resumeFrom_, *output_, folder_);
    } else {
        // The fresh state is recorded at once, so that a run killed before its
        // first search ends still leaves the country unfinished.
        output_->begin(JournalEntry{code_, freshState_, 0, 0, freshUpcoming_, false, origin.outputFormat,
                                    origin.siteAddress});
    }
    undo.dismiss();
}

QList<TownRecord> CountrySearch::take(const SearchResult& result)
{
    QList<TownRecord> towns;
    towns.reserve(result.rows.rows.size());
    for (const ResultRow& row : result.rows.rows)
        towns.append(TownOf(code_, name_, row));
    // Only the towns that keep() gives back are counted: of 30 rows with 12 given back, towns_
    // grows by 12.
    const QList<TownRecord> added = way_->keep(towns, *output_);
    towns_ += qint32(added.size());
    return added;
}

void CountrySearch::endSearch(const QByteArray& state, const QString& upcoming)
{
    output_->endSearch(state, towns_, upcoming);
}

void CountrySearch::stoppedAt(const OrderAfter& after)
{
    if (after.savesStateAtStop)
        endSearch(after.state, after.upcoming);
}

CommitReport CountrySearch::finish()
{
    const std::optional<QStringList> lines = way_->finalLines();
    const CommitReport report = lines ? output_->complete(*lines) : output_->complete();
    // Not reached when complete() throws: the output then stays attached, so fail() can still end
    // it.
    detach();
    return report;
}

void CountrySearch::stop()
{
    // Out of reach of fail() whatever happens: a stop that fails is reported as it is.
    const std::unique_ptr<CountryOutput> output = std::move(output_);
    // Runs on a throw as well, and before the output is destroyed, because the local declared
    // first goes last.
    const auto end = qScopeGuard([&] {
        replacedCharacters_ = replacedCharacters_ || output->replacedCharacters();
        notices_ += output->notices();
    });
    const SearchScheduler& scheduler = order();
    if (const std::optional<QStringList> lines = way_->finalLines())
        output->stop(scheduler.saveState(), towns_, scheduler.upcoming(), *lines);
    else
        output->stop(scheduler.saveState(), towns_, scheduler.upcoming());
}

QString CountrySearch::fail()
{
    // Covers a country that has not begun as well as one already ended.
    if (!output_)
        return {};
    const QString keptIn = output_->fail();
    detach();
    return keptIn;
}

void CountrySearch::detach()
{
    // Both are read before the reset, as they would be lost with the output.
    replacedCharacters_ = replacedCharacters_ || output_->replacedCharacters();
    notices_ += output_->notices();
    output_.reset();
}

QStringList CountrySearch::notices() const
{
    // notices_ holds only what detached outputs left behind, so adding the attached one's repeats
    // nothing.
    return output_ ? notices_ + output_->notices() : notices_;
}

bool CountrySearch::replacedCharacters() const
{
    return replacedCharacters_ || (output_ && output_->replacedCharacters());
}

} // namespace kestrine
