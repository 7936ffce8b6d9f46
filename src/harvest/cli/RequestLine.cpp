/*
 * Words one finished page request as a single line of text; a status of 0 or less is shown as "-",
 * and a failure is added in brackets.
 */
#include "harvest/cli/RequestLine.h"

namespace kestrine {

QString RequestLine(const PageRequestRecord& r)
{
    QString line = QStringLiteral("%1 %2 %3 %4 bytes %5 ms")
                       .arg(QString::fromLatin1(r.method), r.address,
                            r.status > 0 ? QString::number(r.status) : QStringLiteral("-"))
                       .arg(r.bytes)
                       .arg(r.elapsedMs);
    if (!r.failure.isEmpty())
        line += QStringLiteral(" (%1)").arg(r.failure);
    return line;
}

} // namespace kestrine
