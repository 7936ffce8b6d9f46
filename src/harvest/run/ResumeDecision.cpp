#include "harvest/run/ResumeDecision.h"

#include "harvest/run/CountryHarvest.h"

namespace kestrine {

ResumeDecision DecideResume(const QList<JournalEntry>& unfinished, const QStringList& codes,
                            const QString& askedFormat, const QString& askedSite, HarvestMode mode)
{
    ResumeDecision decision{ChooseResume(unfinished, codes, askedFormat, askedSite), {}};
    // A country begun by the other harvest mode is told before anything is harvested.
    for (const JournalEntry& entry : unfinished) {
        if (!codes.isEmpty() && !codes.contains(entry.countryCode))
            continue;
        if (const QString problem = CountryHarvest::ContinueProblem(entry, mode); !problem.isEmpty())
            decision.modeProblems << problem;
    }
    return decision;
}

} // namespace kestrine
