#pragma once

// One harvest mode's handling of one country: its search order, the stop
// tests before a search, and what becomes of the towns its pages show.

#include "harvest/rules/TownRecord.h"
#include "harvest/schedule/SearchScheduler.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrine {

class CountryOutput;
struct JournalEntry;

// A town's line in the country file, made with the template the run began with.
using LineFormer = std::function<QString(const TownRecord&)>;

class ModeCountry {
public:
    virtual ~ModeCountry() = default;

    virtual SearchScheduler& order() = 0;
    const SearchScheduler& order() const { return const_cast<ModeCountry*>(this)->order(); }

    // What the run tests before handing out searches: the stop request before
    // the pause, after it, or both.
    struct Checkpoint {
        bool stopBeforePause = true;
        bool stopAfterPause = true;
    };
    virtual Checkpoint checkpoint() const = 0;
    // Whether the country stopped now counts as done (the walk goes on to the next).
    virtual bool stopCountsAsDone() const { return false; }

    // After the output has resumed: the towns of the .part file; throws AppError when unreadable.
    virtual qint32 resumeTowns(const JournalEntry& entry, CountryOutput& output, const QString& folder) = 0;
    // The page's towns written out; those new to the country given back.
    virtual QList<TownRecord> keep(const QList<TownRecord>& towns, CountryOutput& output) = 0;
    // The country file's lines, when the .part file holds something else.
    virtual std::optional<QStringList> finalLines() const = 0;
};

} // namespace kestrine
