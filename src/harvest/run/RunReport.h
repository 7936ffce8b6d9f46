#pragma once

// What a run has to tell once it has ended, gathered as it goes.

#include "harvest/run/RunState.h"

#include <QStringList>

#include <optional>

namespace kestrine {

class CountrySearch;
struct CommitReport;

struct RunReport {
    std::optional<RunFailure> failure; // none when the run ended normally or by Stop
    QStringList skipped;               // ticked codes passed over
    bool charactersReplaced = false;   // written as '?' somewhere
    QStringList unresolved;            // the complete harvest's searches it could not narrow ("CODE query")
    QStringList fewerTowns;            // see PreviousHarvestLine
    QStringList notices;               // of the countries' files (a record set aside)

    // The run fails in `country` (the one begun last; none before the first)
    // at `query` (none: the one it handed out last); its output keeps what it can.
    void fail(CountrySearch* country, const QString& reason, const QString* query);
    // A country's order is done: what it could not narrow.
    void orderDone(const CountrySearch& country);
    // A country completed: its towns against the file it replaced.
    void countryFinished(const QString& code, const CommitReport& commit);
    // A country is let go: what its files want told.
    void countryDropped(const CountrySearch& country);
};

} // namespace kestrine
