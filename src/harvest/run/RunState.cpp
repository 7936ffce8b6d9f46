/*
 * Words what a run has to tell the user, from why it ended early to which characters were lost.
 * The functions keep no state and build each text from their arguments or from the failure's own
 * fields. PreviousHarvestLine gives an empty string when a country needs no mention, and
 * PreviousHarvestsMessage joins its lines as they come, so empty ones have to be left out
 * beforehand.
 */
#include "harvest/run/RunState.h"

#include <QLocale>

namespace kestrine {

QString RunFailure::message() const
{
    QString where;
    // An empty code means that no country had begun; the query is then left out even if one is
    // set.
    if (!countryCode.isEmpty()) {
        where = countryName.isEmpty() ? countryCode
                                      : QStringLiteral("%1 (%2)").arg(countryName, countryCode);
        where = QStringLiteral("The harvest stopped at country %1").arg(where);
        if (!query.isEmpty())
            where += QStringLiteral(", query \"%1\"").arg(query);
    } else {
        where = QStringLiteral("The harvest could not start");
    }
    // Both texts go in with one arg() call, so a "%1" or "%2" inside a name or query is not taken
    // for a placeholder.
    QString message = QStringLiteral("%1: %2").arg(where, reason);
    if (!keptIn.isEmpty()) {
        message += QStringLiteral("\nThe towns found so far are kept in \"%1\"; %2.txt and its backup are "
                                  "unchanged. Start the harvest again to continue it.")
                       .arg(keptIn, countryCode);
    }
    return message;
}

QString CutOffAtDepthMessage(const QString& stem)
{
    return QStringLiteral("The site still cuts off the results for the prefix \"%1\" (%2 letters), so the "
                          "search cannot be refined any further. Check that the site address leads to a "
                          "town-lookup site that lists at most 200 towns per page.")
        .arg(stem)
        .arg(stem.size());
}

QString NoSearchMessage(const QString& code)
{
    return QStringLiteral("The search order of %1 has searches left but gave none to make, so the harvest "
                          "cannot go on. Start %1 afresh.")
        .arg(code);
}

QString SkippedCodesMessage(const QStringList& codes)
{
    QStringList shown;
    for (const QString& code : codes) {
        QString visible;
        // Control characters would be invisible or break the line, so they are shown as hex padded
        // to two digits: a tab becomes \x09.
        for (const QChar c : code)
            visible += c.category() == QChar::Other_Control
                ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'))
                : QString(c);
        shown << QStringLiteral("\"%1\"").arg(visible);
    }
    return QStringLiteral("These ticked country codes cannot name an output file and were not "
                          "harvested: %1. Correct them in the country file, then start again.")
        .arg(shown.join(QStringLiteral(", ")));
}

QString UnresolvedPrefixesMessage(const QStringList& queries)
{
    constexpr qsizetype kShown = 10;
    QString shown = queries.mid(0, kShown).join(QStringLiteral(", "));
    // With 12 queries the first ten are named, followed by " and 2 more"; with exactly ten nothing
    // is added.
    if (queries.size() > kShown)
        shown += QStringLiteral(" and %1 more").arg(queries.size() - kShown);
    return QStringLiteral("The complete harvest ended, but %1 could not be narrowed further, so towns under "
                          "them may be missing: %2. Each page held only towns of exactly that name, as many as a "
                          "page shows, and no longer search can find the others.")
        .arg(queries.size() == 1 ? QStringLiteral("1 search") : QStringLiteral("%1 searches").arg(queries.size()),
             shown);
}

QString PreviousHarvestLine(const QString& countryCode, qint64 towns, qint64 previousTowns, bool keptPrevious)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates); // "11,138" wherever it runs
    // Tested first, because no towns would also pass the test for fewer than half, and that text
    // speaks of a .bak file instead of a kept one.
    if (keptPrevious)
        return QStringLiteral("%1: no towns where the previous harvest had %2, so %1.txt was kept as it was")
            .arg(countryCode, english.toString(previousTowns));
    // Doubling avoids the rounding of a division: against 101 earlier towns, 50 gives a line (100
    // < 101) and 51 does not. An earlier count of zero or -1 gives none.
    if (previousTowns > 0 && towns * 2 < previousTowns)
        return QStringLiteral("%1: %2 towns where the previous harvest had %3, kept as %1.txt.bak")
            .arg(countryCode, english.toString(towns), english.toString(previousTowns));
    return {};
}

QString PreviousHarvestsMessage(const QStringList& lines)
{
    // The lines go in together with the closing words in one arg() call, so a percent sign in a
    // line stays as it is.
    return QStringLiteral("%1\nA site that fails or has changed its pages can give fewer towns: check it in a "
                          "browser, then harvest %2 again.")
        .arg(lines.join(u'\n'), lines.size() == 1 ? QStringLiteral("that country") : QStringLiteral("those countries"));
}

QString ReplacedCharactersMessage(const QByteArray& charset)
{
    return QStringLiteral("Some characters cannot be held by this system's character set (%1) and were "
                          "written as \"?\" in the output files. To keep them, run Kestrine under a "
                          "UTF-8 locale and start the harvest again.")
        .arg(QString::fromLatin1(charset));
}

} // namespace kestrine
