/*
 * Holds work back during a pause and lets it go on when the pause ends or a stop is requested.
 * Callers hand their next step to WhenNotPaused, which runs it at once or keeps it until release()
 * sends it back through the same test.
 */
#include "harvest/run/PauseGate.h"

#include <QMetaObject>

namespace kestrine {

void PauseGate::WhenNotPaused(std::function<void()> go)
{
    // A stop outranks the pause, otherwise held work would never get to see it.
    if (!paused_ || stopRequested_) {
        go();
        return;
    }
    waiters_.push_back(std::move(go));
}

void PauseGate::release()
{
    // From the event loop, not from inside the click that ended the pause; a
    // pause again before then holds them anew.
    for (auto& waiter : std::exchange(waiters_, {})) {
        QMetaObject::invokeMethod(
            context_, [this, waiter = std::move(waiter)]() mutable { WhenNotPaused(std::move(waiter)); },
            Qt::QueuedConnection);
    }
}

void PauseGate::togglePause()
{
    paused_ = !paused_;
    if (!paused_)
        release();
}

void PauseGate::requestStop()
{
    stopRequested_ = true;
    release();
}

std::optional<RunPhase> PauseGate::siteWaits(const QDateTime& until)
{
    // Read before the overwrite below: the end of a wait is told only if one was on.
    const bool wasWaiting = siteWaitEnd_.isValid();
    siteWaitEnd_ = until;
    if (until.isValid())
        return RunPhase::WaitingForSite;
    if (!wasWaiting || stopRequested_)
        return std::nullopt;
    return paused_ ? RunPhase::Pausing : RunPhase::Running;
}

void PauseGate::reset()
{
    siteWaitEnd_ = {};
    waiters_.clear();
    paused_ = false;
    stopRequested_ = false;
}

} // namespace kestrine
