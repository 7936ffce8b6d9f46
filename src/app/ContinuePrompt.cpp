/*
 * Builds the question put to the user when unfinished harvests are found. One pass over the
 * entries sorts their codes by whether they are ticked, and the text under each answer is then put
 * together from those lists. Buttons and meanings are appended in step, so a button's index also
 * finds its StartChoice; a new answer must be added to both.
 */
#include "app/ContinuePrompt.h"

#include <QLocale>

namespace kestrine {

namespace {

QString Towns(qint32 towns)
{
    // The English locale groups the digits whatever the system's language: 12345 gives "12,345
    // towns", 1 gives "1 town" and 0 gives "0 towns".
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::English).toString(towns),
                                       towns == 1 ? QStringLiteral("town") : QStringLiteral("towns"));
}

QString Listed(const QStringList& items)
{
    // value(0) yields an empty string for an empty list, where last() below needs an item. Three
    // codes read "FR, DE and IT".
    if (items.size() <= 1)
        return items.value(0);
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + items.last();
}

// "is" or "are", after Listed(items).
QString Verb(const QStringList& items, const char* one, const char* many)
{
    return QLatin1String(items.size() == 1 ? one : many);
}

QString Describe(const JournalEntry& entry, const std::function<QString(const QString&)>& name)
{
    const QString country = name(entry.countryCode);
    // A name that is empty or merely repeats the code is dropped, so the text never reads "FR
    // (FR)".
    const QString who = country.isEmpty() || country == entry.countryCode
        ? entry.countryCode
        : QStringLiteral("%1 (%2)").arg(country, entry.countryCode);
    // The next search is told only when the search order knows it; an empty
    // one does not mean that nothing is left (searches may have been in flight).
    if (entry.nextQuery.isEmpty())
        return QStringLiteral("%1: %2 kept").arg(who, Towns(entry.towns));
    return QStringLiteral("%1: %2 kept, next search %3").arg(who, Towns(entry.towns), QuotedQuery(entry.nextQuery));
}

} // namespace

QString QuotedQuery(const QString& query)
{
    return QStringLiteral("\u201C%1\u201D").arg(query);
}

ContinueQuestion BuildContinueQuestion(const QList<JournalEntry>& unfinished, const QStringList& ticked,
                                       const std::function<QString(const QString&)>& name)
{
    QStringList described;
    QStringList codes;
    QStringList notTicked;
    QStringList discarded;
    // With FR and DE unfinished and FR and IT ticked, codes becomes FR, DE; discarded holds FR,
    // notTicked holds DE, and the loop after this one puts IT in fresh.
    for (const JournalEntry& entry : unfinished) {
        described << Describe(entry, name);
        codes << entry.countryCode;
        if (ticked.contains(entry.countryCode))
            discarded << entry.countryCode;
        else
            notTicked << entry.countryCode;
    }
    QStringList fresh; // ticked, nothing kept: every answer but Cancel harvests them from the start
    for (const QString& code : ticked)
        if (!codes.contains(code))
            fresh << code;

    QString text = unfinished.size() == 1
        ? QStringLiteral("The output folder holds an unfinished harvest of %1.").arg(described.first())
        : QStringLiteral("The output folder holds unfinished harvests:\n%1.").arg(described.join(QStringLiteral(";\n")));

    // In that example this reads "FR and DE go on from where they stopped (DE will be ticked for
    // it); IT is harvested from the first search."
    text += QStringLiteral("\n\nContinue: %1 %2 on from where %3 stopped")
                .arg(Listed(codes), Verb(codes, "goes", "go"), codes.size() == 1 ? QStringLiteral("it") : QStringLiteral("they"));
    if (!notTicked.isEmpty())
        text += QStringLiteral(" (%1 will be ticked for it)").arg(Listed(notTicked));
    if (!fresh.isEmpty())
        text += QStringLiteral("; %1 %2 harvested from the first search").arg(Listed(fresh), Verb(fresh, "is", "are"));
    text += u'.';

    ContinueQuestion question;
    question.choices.buttons << QStringLiteral("Continue");
    question.meanings << StartChoice::Continue;
    // Without a ticked country the Start Afresh button is left out, and the text says why.
    if (ticked.isEmpty()) {
        text += QStringLiteral("\nNo country is ticked, so there is nothing to start afresh.");
    } else {
        text += QStringLiteral("\nStart Afresh: %1 %2 harvested from the first search")
                    .arg(Listed(ticked), Verb(ticked, "is", "are"));
        if (!discarded.isEmpty())
            text += QStringLiteral(", which discards the towns kept for %1").arg(Listed(discarded));
        if (!notTicked.isEmpty())
            text += QStringLiteral("; the unfinished %1 of %2 %3 in the folder for later")
                        .arg(notTicked.size() == 1 ? QStringLiteral("harvest") : QStringLiteral("harvests"),
                             Listed(notTicked), Verb(notTicked, "stays", "stay"));
        text += u'.';
        question.choices.buttons << QStringLiteral("Start Afresh");
        question.meanings << StartChoice::StartAfresh;
    }
    text += QStringLiteral("\nCancel starts nothing and changes nothing.");
    question.choices.buttons << QStringLiteral("Cancel");
    question.meanings << StartChoice::Cancel;
    question.choices.defaultIndex = 0;
    // Cancel is appended last, so its index is 2 with Start Afresh present and 1 without.
    question.choices.cancelIndex = int(question.meanings.size()) - 1;
    question.message = {text, QStringLiteral("Kestrine"), UserMessage::Icon::Question};
    return question;
}

} // namespace kestrine
