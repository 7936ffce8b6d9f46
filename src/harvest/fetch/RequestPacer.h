#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

namespace kestrine {

// Keeps a least interval between the starts of requests to the site, and a
// Retry-After hold; shared by every connection of a run, so that each start
// claims its own slot and a hold asked of one connection holds them all, also
// those already waiting for a slot claimed before the hold.
class RequestPacer {
public:
    void setIntervalMs(int ms) { intervalMs_ = ms > 0 ? ms : 0; }
    int intervalMs() const { return intervalMs_; }
    // Claims the next free start: milliseconds to wait for it.
    int claimDelayMs();
    // A request starts now (a timer may have fired late): the next one waits
    // the whole interval from here.
    void noteStarted();
    // No request of any connection starts before this many ms from now.
    void holdFor(qint64 ms);
    // What is left of the hold (0: none); a connection whose slot came due
    // within a hold waits this long and claims a slot anew.
    int heldForMs();

private:
    qint64 now();
    int intervalMs_ = 0;
    QElapsedTimer clock_;
    qint64 nextMs_ = 0;
    qint64 heldUntilMs_ = 0;
};

} // namespace kestrine
