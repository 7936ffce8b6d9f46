#pragma once

// Which search a country's harvest makes next. The run asks for queries,
// submits them (possibly several at once) and reports each result page back;
// the scheduler alone decides the order and when the country is done.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

// What a scheduler learns from one result page.
struct SearchOutcome {
    QString query;          // as submitted, e.g. "ab*"
    QStringList townNames;  // the rows' town cells in page order, as read (before cleaning)
    bool cutOff = false;    // the page carries the cut-off notice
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
};

} // namespace kestrine
