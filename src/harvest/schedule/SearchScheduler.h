#pragma once

// Which search a country's harvest makes next. The run asks for queries,
// submits them (possibly several at once) and reports each result page back;
// the scheduler alone decides the order and when the country is done.

#include "harvest/rules/TownRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace kestrine {

// Refinement never goes past prefixes of this many letters: a page still cut
// off there ends the country (the site does not narrow its answer).
inline constexpr int kMaxPrefixLength = 40;

// What a scheduler learns from one result page.
struct SearchOutcome {
    QString query;                   // as submitted, e.g. "ab*"
    std::span<const TownRecord> rows; // the page's rows in page order, read where they lie
    bool cutOff = false;             // the page carries the cut-off notice
};

class SearchScheduler {
public:
    virtual ~SearchScheduler() = default;

    // The next query to submit, or none when nothing can be submitted until a
    // search in flight has been reported (or when the country is done).
    virtual std::optional<QString> next() = 0;
    // A submitted query's page has been read.
    virtual void finished(const SearchOutcome& outcome) = 0;
    // No query left to submit and none in flight.
    virtual bool done() const = 0;

    // The state after the last finished() for the journal, and back: a
    // restored scheduler submits exactly what the saved one still had to.
    virtual QByteArray saveState() const = 0;
    virtual bool restoreState(const QByteArray& state) = 0;

    // The share (0..1) of the country's prefix space already covered, for the
    // progress estimate.
    virtual double coveredShare() const = 0;

    // The query next() gives next, for the journal's messages; empty when the
    // order cannot tell it in advance or nothing is left.
    virtual QString upcoming() const = 0;
    // The query whose page was still cut off at kMaxPrefixLength letters, once
    // that happened: the country cannot be completed.
    virtual std::optional<QString> stoppedAt() const = 0;
    // After stoppedAt(): whether saveState() now gives a better place for a
    // resume than the state before the search that stopped (else the country
    // is resumed from that search).
    virtual bool savesStateAtStop() const { return false; }
    // Queries whose page was full of towns of exactly that name: more such
    // towns than a page holds may exist, and no longer prefix finds them.
    virtual QStringList unresolvedPrefixes() const { return {}; }
};

} // namespace kestrine
