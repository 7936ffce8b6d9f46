#pragma once

#include "app/MessageSink.h"
#include "harvest/files/HarvestJournal.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrine {

// What Start asks when the output folder holds unfinished harvests, and what
// each answer means. Continue goes on with every unfinished country (ticking
// those that are not ticked) and harvests the other ticked ones from their
// first search; Start Afresh harvests the ticked countries from their first
// search; Cancel (also Escape and the close button) changes nothing. The text
// names every ticked and every unfinished country under each answer.
enum class StartChoice { Continue, StartAfresh, Cancel };

struct ContinueQuestion {
    UserMessage message;
    Choices choices;
    QList<StartChoice> meanings; // one per button
};

// unfinished: the folder's unfinished countries with lines kept, in the order
// they were begun; ticked: the codes ticked now. name gives a country's name.
ContinueQuestion BuildContinueQuestion(const QList<JournalEntry>& unfinished, const QStringList& ticked,
                                       const std::function<QString(const QString&)>& name);

// A search prefix as a message quotes it: "-*" must not read as "none".
QString QuotedQuery(const QString& query);

} // namespace kestrine
