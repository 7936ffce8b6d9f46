#pragma once

#include <QString>

namespace kestrine {

// The progress bar's tooltip: the share done and the time left, estimated from
// the pace since the run began (share at its start, time since then). A
// paused run tells no time left.
QString RunProgressText(double share, double shareAtStart, qint64 elapsedMs, bool paused = false);

// What Start will run, for the Database tab: the harvest and its connections.
QString StartHarvestText(bool complete, int connections);

} // namespace kestrine
