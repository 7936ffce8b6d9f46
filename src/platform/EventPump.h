#pragma once

namespace kestrine {

// Handles every pending event (clicks, repaints, socket activity) and returns.
void PumpEvents();

// Sleeps until at least one event arrives (or maxWaitMs passes), then handles all
// pending events. Page waits use this so that they never spin a core.
void PumpEventsWaiting(int maxWaitMs = 50);

} // namespace kestrine
