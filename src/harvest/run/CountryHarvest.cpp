#include "harvest/run/CountryHarvest.h"

#include "harvest/files/ResumePolicy.h"

#include "harvest/files/CountryOutput.h"
#include "harvest/files/PartFiles.h"
#include "harvest/run/ModeHarvests.h"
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

QString ModeName(HarvestMode mode)
{
    return mode == HarvestMode::Complete ? QStringLiteral("complete harvest") : QStringLiteral("default harvest");
}

// Why a journal's search state cannot be continued by `mode`: made by the
// other mode, or not readable at all.
QString StateProblem(const QByteArray& state, HarvestMode mode, const QString& code)
{
    for (const HarvestMode other : {HarvestMode::Default, HarvestMode::Complete}) {
        if (other == mode || !CountryHarvest::Make(other, 1, {})->newScheduler()->restoreState(state))
            continue;
        return QStringLiteral("it was begun by the %1 and the %2 is chosen. Choose the %1 again to continue "
                              "it, or start %3 afresh")
            .arg(ModeName(other), ModeName(mode), code);
    }
    return QStringLiteral("the journal's record of its searches cannot be read. Start %1 afresh").arg(code);
}

} // namespace

std::unique_ptr<CountryHarvest> CountryHarvest::Make(HarvestMode mode, int connections, LineFormer formLine)
{
    if (mode == HarvestMode::Complete)
        return std::make_unique<CompleteHarvest>(connections, std::move(formLine));
    return std::make_unique<DefaultHarvest>(std::move(formLine));
}

QString CountryHarvest::CannotContinue(const QString& code, const QByteArray& state, HarvestMode mode)
{
    return QStringLiteral("Cannot continue the harvest of %1: %2.").arg(code, StateProblem(state, mode, code));
}

QString CountryHarvest::ContinueProblem(const JournalEntry& entry, HarvestMode mode)
{
    if (entry.partBytes <= 0 || Make(mode, 1, {})->newScheduler()->restoreState(entry.searchState))
        return {};
    return CannotContinue(entry.countryCode, entry.searchState, mode);
}

CountryHarvest::CountryHarvest(LineFormer formLine) : formLine_(std::move(formLine)) {}

CountryHarvest::~CountryHarvest() = default;

CountryHarvest::Order CountryHarvest::order(const QString& code, const std::optional<JournalEntry>& resumeFrom,
                                            const LinesOrigin& origin) const
{
    // Lines of another template never join those in the .part file.
    if (const QString mismatch = resumeFrom ? ResumeMismatch(*resumeFrom, origin.outputFormat) : QString();
        !mismatch.isEmpty())
        throw AppError(kResumeImpossible, kPartFileSource, mismatch);
    Order order;
    order.scheduler = newScheduler();
    const bool restored = resumeFrom && order.scheduler->restoreState(resumeFrom->searchState);
    // Nothing is lost by starting afresh a country that wrote no towns yet.
    if (resumeFrom && !restored && resumeFrom->partBytes > 0)
        throw AppError(kResumeImpossible, kPartFileSource, CannotContinue(code, resumeFrom->searchState, mode()));
    order.resumes = restored && resumeFrom->partBytes > 0;
    order.state = order.scheduler->saveState();
    order.upcoming = order.scheduler->upcoming();
    return order;
}

void CountryHarvest::begin(HarvestJournal& journal, const QString& folder, const QString& code,
                           const QString& name, const std::optional<JournalEntry>& resumeFrom,
                           const LinesOrigin& origin)
{
    begin(journal, folder, code, name, resumeFrom, origin, order(code, resumeFrom, origin));
}

void CountryHarvest::begin(HarvestJournal& journal, const QString& folder, const QString& code,
                           const QString& name, const std::optional<JournalEntry>& resumeFrom,
                           const LinesOrigin& origin, Order order)
{
    folder_ = folder;
    code_ = code;
    name_ = name;
    towns_ = 0;
    scheduler_ = std::move(order.scheduler);
    output_ = std::make_unique<CountryOutput>(journal, folder, code);
    auto undo = qScopeGuard([this] {
        output_.reset();
        scheduler_.reset();
    });
    beginTowns();
    if (order.resumes) {
        output_->resume(*resumeFrom);
        towns_ = resumeTowns(*resumeFrom);
    } else {
        // The fresh state is recorded at once, so that a run killed before its
        // first search ends still leaves the country unfinished.
        output_->begin(JournalEntry{code, order.state, 0, 0, order.upcoming, false, origin.outputFormat,
                                    origin.siteAddress});
    }
    undo.dismiss();
}

QList<TownRecord> CountryHarvest::take(const SearchResult& result)
{
    QList<TownRecord> towns;
    towns.reserve(result.rows.rows.size());
    for (const ResultRow& row : result.rows.rows)
        towns.append(TownOf(code_, name_, row));
    const QList<TownRecord> added = keep(towns);
    towns_ += qint32(added.size());
    return added;
}

void CountryHarvest::endSearch(const QByteArray& state, const QString& upcoming)
{
    output_->endSearch(state, towns_, upcoming);
}

CommitReport CountryHarvest::finish()
{
    const std::optional<QStringList> lines = finalLines();
    const CommitReport report = lines ? output_->complete(*lines) : output_->complete();
    endCountry();
    return report;
}

void CountryHarvest::stop()
{
    // Out of reach of fail() whatever happens: a stop that fails is reported as it is.
    const std::unique_ptr<CountryOutput> output = std::move(output_);
    const auto end = qScopeGuard([&] {
        replacedCharacters_ = replacedCharacters_ || output->replacedCharacters();
        notices_ += output->notices();
        scheduler_.reset();
    });
    const std::optional<QStringList> lines = finalLines();
    if (lines)
        output->stop(scheduler_->saveState(), towns_, scheduler_->upcoming(), *lines);
    else
        output->stop(scheduler_->saveState(), towns_, scheduler_->upcoming());
}

QString CountryHarvest::fail()
{
    if (!output_)
        return {};
    const QString keptIn = output_->fail();
    endCountry();
    return keptIn;
}

void CountryHarvest::endCountry()
{
    replacedCharacters_ = replacedCharacters_ || output_->replacedCharacters();
    notices_ += output_->notices();
    output_.reset();
    scheduler_.reset();
}

QStringList CountryHarvest::notices() const
{
    return output_ ? notices_ + output_->notices() : notices_;
}

bool CountryHarvest::replacedCharacters() const
{
    return replacedCharacters_ || (output_ && output_->replacedCharacters());
}

} // namespace kestrine
