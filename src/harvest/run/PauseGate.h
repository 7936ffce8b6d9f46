#pragma once

// The run's pause and stop request as its connections and its walk see them.
// Work held by a pause goes on, from the event loop, once the pause ends or a
// stop is requested; what a run left waiting is dropped when it ends. Each
// piece of held work tells by its own id whether it still belongs to a search
// or a run in progress.

#include "harvest/fetch/SearchFetcher.h"
#include "harvest/run/RunState.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace kestrine {

class PauseGate final : public RunGate {
public:
    // `context`: where held work goes on (the run, on its thread).
    explicit PauseGate(QObject* context) : context_(context) {}

    bool StopRequested() const override { return stopRequested_; }
    void WhenNotPaused(std::function<void()> go) override;
    bool paused() const { return paused_; }

    void togglePause();
    void requestStop(); // held work goes on, to see the stop
    // Neither paused nor stopping nor waiting for the site, and nothing held any more.
    void reset();

    // The site asked for a pause until `until` (Retry-After); an invalid time
    // when it is over. Gives the phase to show when that changes it.
    std::optional<RunPhase> siteWaits(const QDateTime& until);
    QDateTime siteWaitEnd() const { return siteWaitEnd_; }

private:
    void release();

    QObject* context_;
    bool paused_ = false;
    bool stopRequested_ = false;
    QDateTime siteWaitEnd_; // invalid while the site asks for no pause
    std::vector<std::function<void()>> waiters_;
};

} // namespace kestrine
