#pragma once

// The run's walk over the countries to visit: which ticked country begins
// next, which come after it, and where each one starts from. Each country's
// tick is read only when the walk reaches it.

#include "harvest/files/HarvestJournal.h"
#include "harvest/run/CountriesToVisit.h"

#include <QStringList>

#include <optional>

namespace kestrine {

// How a run treats the folder's journal of unfinished countries.
enum class RunResume {
    No,             // every ticked country starts from its first seed
    Unfinished,     // an unfinished country continues; the others start anew
    OnlyUnfinished, // only the unfinished countries are harvested, each from where it was
};

class CountryWalk {
public:
    CountryWalk(const CountriesToVisit* countries, RunResume resume, const HarvestJournal& journal);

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

private:
    bool ticked(int row) const;
    // Passed over: finished before an interruption.
    bool finishedBefore(const QString& code) const;

    const CountriesToVisit* countries_;
    RunResume resume_;
    const HarvestJournal& journal_;
    int rows_;
    int row_ = 0;
    QStringList skipped_;
};

} // namespace kestrine
