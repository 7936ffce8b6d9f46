#include "app/ContinuePrompt.h"

#include <QLocale>

namespace kestrine {

namespace {

QString Towns(qint32 towns)
{
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::English).toString(towns),
                                       towns == 1 ? QStringLiteral("town") : QStringLiteral("towns"));
}

QString Listed(const QStringList& items)
{
    if (items.size() <= 1)
        return items.value(0);
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + items.last();
}

QString Describe(const JournalEntry& entry, const std::function<QString(const QString&)>& name)
{
    const QString country = name(entry.countryCode);
    const QString who = country.isEmpty() || country == entry.countryCode
        ? entry.countryCode
        : QStringLiteral("%1 (%2)").arg(country, entry.countryCode);
    const QString next = entry.nextQuery.isEmpty() ? QStringLiteral("no search left to make")
                                                   : QStringLiteral("next search %1").arg(QuotedQuery(entry.nextQuery));
    return QStringLiteral("%1: %2 kept, %3").arg(who, Towns(entry.towns), next);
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
    for (const JournalEntry& entry : unfinished) {
        described << Describe(entry, name);
        codes << entry.countryCode;
        if (ticked.contains(entry.countryCode))
            discarded << entry.countryCode;
        else
            notTicked << entry.countryCode;
    }

    QString text = unfinished.size() == 1
        ? QStringLiteral("The output folder holds an unfinished harvest of %1.").arg(described.first())
        : QStringLiteral("The output folder holds unfinished harvests:\n%1.").arg(described.join(QStringLiteral(";\n")));
    text += QStringLiteral("\n\nContinue goes on with %1 from where %2 stopped")
                .arg(Listed(codes), unfinished.size() == 1 ? QStringLiteral("it") : QStringLiteral("they"));
    if (!notTicked.isEmpty())
        text += QStringLiteral(" (%1 will be ticked for it)").arg(Listed(notTicked));
    text += u'.';

    ContinueQuestion question;
    question.choices.buttons << QStringLiteral("Continue");
    question.meanings << StartChoice::Continue;
    if (ticked.isEmpty()) {
        text += QStringLiteral("\nNo country is ticked, so there is nothing to start afresh.");
    } else {
        text += QStringLiteral("\nStart Afresh harvests the ticked countries from their first search");
        if (discarded.isEmpty())
            text += QStringLiteral("; the unfinished harvests stay in the folder for later.");
        else
            text += QStringLiteral(" and discards the towns kept for %1.").arg(Listed(discarded));
        question.choices.buttons << QStringLiteral("Start Afresh");
        question.meanings << StartChoice::StartAfresh;
    }
    text += QStringLiteral("\nCancel starts nothing and changes nothing.");
    question.choices.buttons << QStringLiteral("Cancel");
    question.meanings << StartChoice::Cancel;
    question.choices.defaultIndex = 0;
    question.choices.cancelIndex = int(question.meanings.size()) - 1;
    question.message = {text, QStringLiteral("Kestrine"), UserMessage::Icon::Question};
    return question;
}

} // namespace kestrine
