#pragma once

#include <QByteArray>
#include <QString>

namespace kestrine {

// What the progress line shows: an estimate of the share done, towns, the
// search rate and the time left, from figures the run reports.
struct ProgressFigures {
    double share = 0;        // 0..1 of the whole run
    double shareAtStart = 0; // share already done when this process began (a resume)
    qint32 towns = 0;
    qint32 searches = 0;
    double elapsedS = 0;
};

// "42.3%  towns 12,345  3.2 searches/s  about 0:12:34 left"; the time left is
// left out until there is something to estimate it from.
QString ProgressText(const ProgressFigures& figures);

// Whether the progress line may be rewritten in place with control codes: only
// on a terminal whose TERM names one that takes them (not unset, empty or "dumb").
bool CanRewriteLine(bool terminal, const QByteArray& term);

} // namespace kestrine
