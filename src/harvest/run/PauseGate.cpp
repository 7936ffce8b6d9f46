#include "harvest/run/PauseGate.h"

#include <QMetaObject>

namespace kestrine {

void PauseGate::WhenNotPaused(std::function<void()> go)
{
    if (!paused_ || stopRequested_) {
        go();
        return;
    }
    const quint64 generation = generation_;
    waiters_.push_back([this, generation, go = std::move(go)] {
        if (generation == generation_)
            go();
    });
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

void PauseGate::reset()
{
    ++generation_;
    waiters_.clear();
    paused_ = false;
    stopRequested_ = false;
}

} // namespace kestrine
