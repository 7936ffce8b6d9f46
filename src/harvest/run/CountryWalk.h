#pragma once

// The run's walk over the countries to visit: which ticked country begins
// next, the one after it (searched ahead), and where each one starts from.
// Each country's tick is read only when the walk reaches it.

#include "harvest/files/HarvestJournal.h"
#include "harvest/run/CountriesToVisit.h"
#include "harvest/run/SearchedCountries.h"
#include "platform/core/CountryTypes.h"

#include <QStringList>

#include <optional>

namespace kestrine {

// How a run treats the folder's journal of unfinished countries.
enum class RunResume {
    No,             // every ticked country starts from its first seed
    Unfinished,     // an unfinished country continues; the others start anew
    OnlyUnfinished, // only the unfinished countries are harvested, each from where it was
};

class CountryHarvest;

class CountryWalk {
public:
    // Countries are made by `harvest` with lines of `origin`, named from
    // `names` (may be none); each one let go is given to `dropped`.
    using Dropped = std::function<void(CountrySearch&)>;
    CountryWalk(const CountriesToVisit* countries, RunResume resume, const HarvestJournal& journal,
                const CountryHarvest& harvest, const LinesOrigin& origin, const CountryNameMap* names,
                Dropped dropped);

    // The ticked countries now, and those of them that can name a file.
    int tickedCount() const;
    QStringList tickedFileCodes() const;

    // The next country to begin; none at the end, or at a ticked country once
    // `stopRequested`. Ticked codes that cannot name a file are passed over
    // and kept in skipped().
    std::optional<QString> next(bool stopRequested);
    // The country next() would give next, as things stand now.
    std::optional<QString> upcoming() const;
    const QStringList& skipped() const { return skipped_; }

    // Where a country starts from: its journal entry when it is continued.
    std::optional<JournalEntry> resumeEntry(const QString& code) const;
    QString name(const QString& code) const { return names_ ? names_->value(code) : QString(); }

    // The country `code` begins, made now unless it was searched ahead; every
    // other country is let go. Throws AppError when it cannot be made; it is
    // then the one begun last all the same, for the failure.
    CountrySearch& begin(const QString& code);
    // The next country, to search ahead; none when there is none.
    std::shared_ptr<CountrySearch> ahead();
    const SearchedCountries& searching() const { return searching_; }
    void dropAll() { searching_.dropAll(dropped_); }

private:
    std::shared_ptr<CountrySearch> make(const QString& code) const;
    bool ticked(int row) const;
    // Passed over: finished before an interruption.
    bool finishedBefore(const QString& code) const;

    const CountriesToVisit* countries_;
    RunResume resume_;
    const HarvestJournal& journal_;
    const CountryHarvest& harvest_;
    LinesOrigin origin_;
    const CountryNameMap* names_;
    Dropped dropped_;
    int rows_;
    int row_ = 0;
    QStringList skipped_;
    SearchedCountries searching_;
};

} // namespace kestrine
