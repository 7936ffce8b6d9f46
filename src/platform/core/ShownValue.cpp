/*
 * Shortens a value for quoting and marks any cut.
 */
#include "platform/core/ShownValue.h"

namespace kestrine {

QString ShownValue(const QString& value, qsizetype maxChars)
{
    QString shown = value.section(u'\n', 0, 0);
    if (shown.endsWith(u'\r'))
        shown.chop(1);
    // Leaves room for the ellipsis: with 80, a 100-character line keeps 79.
    if (shown.size() > maxChars)
        shown.truncate(qMax<qsizetype>(0, maxChars - 1));
    if (shown.size() < value.size())
        shown += QChar(0x2026);
    return shown;
}

} // namespace kestrine
