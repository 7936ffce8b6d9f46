/*
 * Turns the phase of a run into the words of the status panel.
 */
#include "app/RunControls.h"

namespace kestrine {

QString RunStatusText(RunPhase phase, const QDateTime& siteWaitEnd)
{
    // siteWaitEnd is read only while waiting for the site, so its value does not matter in other
    // phases. Ready leaves the switch for the common return at the end.
    switch (phase) {
    case RunPhase::Running:
        return QStringLiteral("Runing");
    case RunPhase::Pausing:
        return QStringLiteral("Pausing");
    case RunPhase::Stopping:
        return QStringLiteral("Stopping");
    case RunPhase::WaitingForSite:
        return QStringLiteral("Waiting until %1: the site asked for a pause")
            .arg(siteWaitEnd.toString(QStringLiteral("HH:mm:ss")));
    case RunPhase::Ready:
        break;
    }
    return QStringLiteral("Ready");
}

} // namespace kestrine
