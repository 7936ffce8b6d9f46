/*
 * Words the progress line from the run's figures and decides whether a terminal can have it
 * rewritten in place.
 */
#include "harvest/cli/ProgressLine.h"

#include <QLocale>

#include <cmath>

namespace kestrine {

QString ProgressText(const ProgressFigures& f)
{
    const QLocale c(QLocale::English); // digits grouped with commas, whatever the user's locale
    QString text = QStringLiteral("%1%  towns %2  %3 searches/s")
                       .arg(f.share * 100, 0, 'f', 1)
                       .arg(c.toString(f.towns))
                       .arg(f.elapsedS > 0 ? f.searches / f.elapsedS : 0.0, 0, 'f', 1);
    const double gained = f.share - f.shareAtStart;
    // The speed counts only the share gained by this process: from 0.1 to 0.3 in 60 s leaves 60 *
    // 0.7 / 0.2 = 210 s, shown as 0:03:30. The lower limits avoid a division by nearly nothing.
    if (gained > 0.001 && f.elapsedS >= 1 && f.share < 1) {
        const qint64 left = qint64(std::llround(f.elapsedS * (1 - f.share) / gained));
        text += QStringLiteral("  about %1:%2:%3 left")
                    .arg(left / 3600)
                    .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(left % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

bool CanRewriteLine(bool terminal, const QByteArray& term)
{
    return terminal && !term.isEmpty() && term != "dumb";
}

} // namespace kestrine
