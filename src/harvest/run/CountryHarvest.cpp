/*
 * Makes the harvest object of a mode and decides whether that mode can continue a journal's search
 * state. The test is a trial restore on a scheduler made for it and then thrown away, so no
 * running order is touched. When it fails, the other mode's scheduler is given the same bytes, and
 * its answer picks the wording of the refusal.
 */
#include "harvest/run/CountryHarvest.h"

#include "harvest/files/HarvestJournal.h"
#include "harvest/run/ModeHarvests.h"

namespace kestrine {

namespace {

QString ModeName(HarvestMode mode)
{
    return mode == HarvestMode::Complete ? QStringLiteral("complete harvest") : QStringLiteral("default harvest");
}

// Why a journal's search state cannot be continued by `mode`: made by the
// other mode, or not readable at all.
QString StateProblem(const QByteArray& state, HarvestMode mode, const QString& code)
{
    // The chosen mode is skipped because its own restore has already failed by the time a refusal
    // is worded.
    for (const HarvestMode other : {HarvestMode::Default, HarvestMode::Complete}) {
        if (other == mode || !NewSchedulerOf(other)->restoreState(state))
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

CountryHarvest::~CountryHarvest() = default;

QString CountryHarvest::CannotContinue(const QString& code, const QByteArray& state, HarvestMode mode)
{
    return QStringLiteral("Cannot continue the harvest of %1: %2.").arg(code, StateProblem(state, mode, code));
}

QString CountryHarvest::ContinueProblem(const JournalEntry& entry, HarvestMode mode)
{
    // With partBytes at 0 no town was written, so even an unreadable state is no obstacle:
    // CountrySearch::Make then starts the country afresh.
    if (entry.partBytes <= 0 || NewSchedulerOf(mode)->restoreState(entry.searchState))
        return {};
    return CannotContinue(entry.countryCode, entry.searchState, mode);
}

} // namespace kestrine
