/*
 * Makes the search orders and the per-country handling for the default and the complete harvest. A
 * default country forms a line from each row and appends it straight away, keeping no record of
 * the towns. A complete country puts its rows through a town set, appends a raw record where the
 * set reports a change, and forms lines only when finalLines() is called. On a resume,
 * resumeTowns() has to come before keep(), so that the set already knows the earlier towns.
 */
#include "harvest/run/ModeHarvests.h"

#include "harvest/files/CountryOutput.h"
#include "harvest/files/PartFiles.h"
#include "harvest/schedule/CompleteScheduler.h"
#include "harvest/schedule/DefaultScheduler.h"
#include "harvest/schedule/TownSet.h"
#include "platform/core/AppError.h"

#include <QDir>

namespace kestrine {

std::unique_ptr<SearchScheduler> NewSchedulerOf(HarvestMode mode)
{
    // The SiteLearning made here is shared with no harvest, so whatever this order puts in it
    // stays out of a run's.
    if (mode == HarvestMode::Complete)
        return std::make_unique<CompleteScheduler>(std::make_shared<SiteLearning>());
    return std::make_unique<DefaultScheduler>();
}

namespace {

class DefaultCountry final : public ModeCountry {
public:
    explicit DefaultCountry(const LineFormer& formLine) : formLine_(formLine) {}

    SearchScheduler& order() override { return walk_; }
    // The answer follows the walk's position at the moment of the call, so one kept from an
    // earlier search can be wrong for the next.
    Checkpoint checkpoint() const override
    {
        // Before a seed: the stop test, then the pause. Before a refinement: the pause, then the stop test.
        return walk_.seedNext() ? Checkpoint{true, false} : Checkpoint{false, true};
    }
    // A stop unwinds the whole seed; within the last seed's walk no seed is left to search.
    bool stopCountsAsDone() const override { return walk_.inLastSeed(); }

    // The .part file already holds formed lines, so nothing is read back and the count comes from
    // the journal entry.
    qint32 resumeTowns(const JournalEntry& entry, CountryOutput&, const QString&) override { return entry.towns; }
    QList<TownRecord> keep(const QList<TownRecord>& towns, CountryOutput& output) override
    {
        // Nothing is compared with earlier pages: a town shown on two pages is written twice and
        // given back twice.
        for (const TownRecord& town : towns)
            output.appendLine(formLine_(town));
        return towns;
    }
    // No value, unlike an empty list, tells the caller that the .part file already holds the
    // country's lines.
    std::optional<QStringList> finalLines() const override { return std::nullopt; }

private:
    LineFormer formLine_;
    DefaultScheduler walk_;
};

class CompleteCountry final : public ModeCountry {
public:
    CompleteCountry(const LineFormer& formLine, std::shared_ptr<SiteLearning> site)
        : formLine_(formLine), order_(std::move(site)) {}

    SearchScheduler& order() override { return order_; }
    Checkpoint checkpoint() const override { return {true, true}; }

    qint32 resumeTowns(const JournalEntry& entry, CountryOutput& output, const QString& folder) override
    {
        // The .part file holds the towns of the finished searches: read them back.
        if (!set_.restoreState(output.partContents())) {
            // Going on with a set that was not restored would give earlier towns back as new and
            // leave out of finalLines() those not found again.
            throw AppError(kResumeImpossible, kPartFileSource,
                           QStringLiteral("Cannot continue the harvest of %1: \"%2\" does not hold the complete "
                                          "harvest's records of its towns. Start %1 afresh.")
                               .arg(entry.countryCode,
                                    QDir::toNativeSeparators(PartFilePath(folder, entry.countryCode))));
        }
        // The set's own size, not entry.towns, so that the count agrees with what add() compares
        // later towns against.
        return qint32(set_.size());
    }
    QList<TownRecord> keep(const QList<TownRecord>& towns, CountryOutput& output) override
    {
        QList<TownRecord> added;
        for (const TownRecord& town : towns) {
            bool changed = false;
            // The two answers of add() are used apart: its result decides whether the town is
            // given back as new, `changed` whether a record is written. A known town that changes
            // gets a record without being counted again.
            if (set_.add(town, &changed))
                added.append(town);
            if (changed)
                output.appendRaw(TownSet::Encode(town));
        }
        return added;
    }
    std::optional<QStringList> finalLines() const override
    {
        QStringList lines;
        for (const TownRecord& town : set_.ordered())
            lines << formLine_(town);
        return lines;
    }

private:
    LineFormer formLine_;
    CompleteScheduler order_;
    // Kept in step with the .part file: resumeTowns() fills it from there, and keep() appends a
    // record for each change.
    TownSet set_;
};

} // namespace

std::unique_ptr<SearchScheduler> DefaultHarvest::newScheduler() const
{
    return std::make_unique<DefaultScheduler>();
}

std::unique_ptr<ModeCountry> DefaultHarvest::newCountry() const
{
    return std::make_unique<DefaultCountry>(formLine());
}

std::unique_ptr<SearchScheduler> CompleteHarvest::newScheduler() const
{
    // Every order of this harvest holds the same site_, so a later country starts with what
    // earlier ones put there.
    return std::make_unique<CompleteScheduler>(site_);
}

std::unique_ptr<ModeCountry> CompleteHarvest::newCountry() const
{
    return std::make_unique<CompleteCountry>(formLine(), site_);
}

} // namespace kestrine
