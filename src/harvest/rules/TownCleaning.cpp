#include "harvest/rules/TownCleaning.h"

#include "platform/core/TrimSpaces.h"

namespace kestrine {

QString CleanTown(const QString& cellText)
{
    QString town = cellText;
    town.remove(QStringLiteral("\r\n"));
    town.remove(u'\r');
    town.remove(u'\n');

    const qsizetype alias = town.indexOf(QStringLiteral("alias for"));
    if (alias >= 0) {
        // Keep what stands before the character that precedes "alias for"
        // (normally an opening parenthesis); a text that begins with it keeps nothing.
        // That character may be a surrogate pair: both halves go.
        qsizetype keep = alias - 1;
        if (keep >= 1 && town.at(keep).isLowSurrogate() && town.at(keep - 1).isHighSurrogate())
            --keep;
        town = keep >= 0 ? TrimSpaces(town.left(keep)) : QString();
    }
    return TrimSpaces(town);
}

} // namespace kestrine
