#include "harvest/run/ModeHarvests.h"

#include "harvest/files/CountryOutput.h"
#include "harvest/files/PartFiles.h"
#include "harvest/schedule/CompleteScheduler.h"
#include "platform/core/AppError.h"

#include <QDir>

namespace kestrine {

// ---- the default harvest -----------------------------------------------------

std::unique_ptr<SearchScheduler> DefaultHarvest::newScheduler() const
{
    return std::make_unique<DefaultScheduler>();
}

const DefaultScheduler& DefaultHarvest::walk() const
{
    return static_cast<const DefaultScheduler&>(*countryScheduler()); // made by newScheduler() above
}

CountryHarvest::Checkpoint DefaultHarvest::checkpoint() const
{
    // Before a seed: the stop test, then the pause. Before a refinement: the pause, then the stop test.
    return walk().seedNext() ? Checkpoint{true, false} : Checkpoint{false, true};
}

bool DefaultHarvest::stopCountsAsDone() const
{
    // A stop unwinds the whole seed; within the last seed's walk no seed is left to search.
    return countryScheduler() && walk().inLastSeed();
}

qint32 DefaultHarvest::resumeTowns(const JournalEntry& entry)
{
    return entry.towns;
}

QList<TownRecord> DefaultHarvest::keep(const QList<TownRecord>& towns)
{
    for (const TownRecord& town : towns)
        output().appendLine(line(town));
    return towns;
}

// ---- the complete harvest ----------------------------------------------------

std::unique_ptr<SearchScheduler> CompleteHarvest::newScheduler() const
{
    return std::make_unique<CompleteScheduler>(site_);
}

qint32 CompleteHarvest::resumeTowns(const JournalEntry& entry)
{
    // The .part file holds the towns of the finished searches: read them back.
    if (!set_.restoreState(output().partContents())) {
        throw AppError(kResumeImpossible, kPartFileSource,
                       QStringLiteral("Cannot continue the harvest of %1: \"%2\" does not hold the complete "
                                      "harvest's records of its towns. Start %1 afresh.")
                           .arg(entry.countryCode, QDir::toNativeSeparators(PartFilePath(folder(), entry.countryCode))));
    }
    return qint32(set_.size());
}

QList<TownRecord> CompleteHarvest::keep(const QList<TownRecord>& towns)
{
    QList<TownRecord> added;
    for (const TownRecord& town : towns) {
        bool changed = false;
        if (set_.add(town, &changed))
            added.append(town);
        if (changed)
            output().appendRaw(TownSet::Encode(town));
    }
    return added;
}

std::optional<QStringList> CompleteHarvest::finalLines() const
{
    QStringList lines;
    for (const TownRecord& town : set_.ordered())
        lines << line(town);
    return lines;
}

} // namespace kestrine
