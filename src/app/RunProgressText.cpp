/*
 * Words the progress of a harvest, with the time left at the pace so far, and what Start will run.
 */
#include "app/RunProgressText.h"

#include <QtGlobal>

#include <cmath>

namespace kestrine {

namespace {

// Shows at most two units and drops the rest: 125 gives "2 min 5 s", 3725 gives "1 h 2 min".
QString Duration(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

} // namespace

QString RunProgressText(double share, double shareAtStart, qint64 elapsedMs, bool paused)
{
    share = qBound(0.0, share, 1.0);
    // Rounding down keeps 100% for a finished run: 0.999 shows 99%.
    const QString done = QStringLiteral("Harvest %1% done").arg(int(std::floor(share * 100)));
    const double gained = share - qBound(0.0, shareAtStart, 1.0);
    // Too early to say: less than a second, or nothing gained yet.
    if (share >= 1.0)
        return done + u'.';
    if (paused)
        return done + QStringLiteral("; paused.");
    // This also keeps the division below from a zero or negative gain.
    if (elapsedMs < 1000 || gained <= 0)
        return done + QStringLiteral("; time left not known yet.");
    // From 0.25 to 0.5 in 60000 ms: 60000 * 0.5 / 0.25 = 120000 ms, shown as "2 min 0 s".
    const double leftMs = elapsedMs * (1.0 - share) / gained;
    return done + QStringLiteral("; about %1 left.").arg(Duration(qint64(std::ceil(leftMs / 1000.0))));
}

QString StartHarvestText(bool complete, int connections)
{
    if (!complete)
        return QStringLiteral("Start: default harvest");
    return QStringLiteral("Start: complete harvest, %1 %2")
        .arg(connections)
        .arg(connections == 1 ? QStringLiteral("connection") : QStringLiteral("connections"));
}

} // namespace kestrine
