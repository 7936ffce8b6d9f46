/*
 * Times are milliseconds on a clock that starts when first asked, and nextMs_, the next free
 * start, only ever moves forward.
 */
#include "harvest/fetch/RequestPacer.h"

namespace kestrine {

qint64 RequestPacer::now()
{
    if (!clock_.isValid())
        clock_.start();
    return clock_.elapsed();
}

// With an interval of 500, claims made at 1000, 1100 and 1200 return 0, 400 and 800.
int RequestPacer::claimDelayMs()
{
    const qint64 at = now();
    const qint64 start = qMax(at, nextMs_);
    nextMs_ = start + intervalMs_;
    return int(start - at);
}

void RequestPacer::noteStarted()
{
    nextMs_ = qMax(nextMs_, now() + intervalMs_);
}

void RequestPacer::holdFor(qint64 ms)
{
    heldUntilMs_ = qMax(heldUntilMs_, now() + ms);
    nextMs_ = qMax(nextMs_, heldUntilMs_);
}

int RequestPacer::heldForMs()
{
    return int(qMax<qint64>(0, heldUntilMs_ - now()));
}

} // namespace kestrine
