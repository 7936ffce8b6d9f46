#pragma once

// How the window shows the run: the status panel's text and the run buttons.

#include "harvest/run/RunState.h"

#include <QDateTime>
#include <QString>

namespace kestrine {

// The phase as panel 1 shows it after "Status: ".
QString RunStatusText(RunPhase phase, const QDateTime& siteWaitEnd);

// Enabled states of the four run buttons and the Pause button's caption.
struct RunButtons {
    bool startEnabled = true;
    bool pauseEnabled = false;
    bool stopEnabled = false;
    bool clearDataEnabled = false;
    QString pauseCaption = QStringLiteral("Pause");

    static RunButtons IdleAfterLoad() { return {true, false, false, false, QStringLiteral("Pause")}; }
    static RunButtons IdleAfterRun() { return {true, false, false, true, QStringLiteral("Pause")}; }
    static RunButtons Running() { return {false, true, true, false, QStringLiteral("Pause")}; }
    static RunButtons PausedRun() { return {false, true, true, false, QStringLiteral("Resume")}; }
    // Once a run has begun: Clear Data stays enabled after it.
    static RunButtons For(bool running, bool paused)
    {
        return !running ? IdleAfterRun() : paused ? PausedRun() : Running();
    }

    bool operator==(const RunButtons&) const = default;
};

} // namespace kestrine
