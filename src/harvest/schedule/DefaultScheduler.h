#pragma once

#include "harvest/schedule/SearchScheduler.h"

#include <QList>

namespace kestrine {

// The default order: the seeds "a*" to "z*", and after a cut-off page its 26
// one-letter-longer prefixes before anything else, so the searches form a
// depth-first walk in alphabetical order. One search at a time: what comes
// next depends on the page before.
class DefaultScheduler : public SearchScheduler {
public:
    DefaultScheduler();

    std::optional<QString> next() override;
    void finished(const SearchOutcome& outcome) override;
    bool done() const override;
    QByteArray saveState() const override;
    bool restoreState(const QByteArray& state) override;
    double coveredShare() const override;
    // The query that next() gives next (the one in flight first); empty when done.
    QString upcoming() const override;
    std::optional<QString> stoppedAt() const override { return stoppedAt_; }
    bool savesStateAtStop() const override { return prunedAtStop_; }

    // Whether next() gives a seed (a one-letter prefix) next.
    bool seedNext() const;
    // Whether the last query given out belongs to the last seed's walk.
    bool inLastSeed() const;

private:
    QList<QString> pending_;  // prefixes without "*", the next one last
    QString inFlight_;        // empty when none
    QString lastGiven_;       // the prefix next() gave last; empty before the first
    std::optional<QString> stoppedAt_;
    // The shortest prefix of the walk so far whose page carried the cut-off
    // notice but listed no town: nothing below it can list one. Empty when none.
    QString emptyCutOff_;
    bool prunedAtStop_ = false;
};

} // namespace kestrine
