#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace kestrine {

// What the run is doing, each time it changes; the front ends word it.
enum class RunPhase {
    Ready,
    Running,
    Pausing,
    Stopping,
    WaitingForSite, // the site asked for a pause (Retry-After) until HarvestRun::siteWaitEnd()
};

// Why a run ended before its last country: where it was and what failed.
struct RunFailure {
    QString countryCode; // empty when no country had begun
    QString countryName;
    QString query;       // empty when no search had begun
    QString reason;      // what failed and what to do
    QString keptIn;      // the file that holds the country's lines so far; empty when none

    QString message() const;
};

// Why a country's searches cannot go on: a page still cut off at the longest
// prefix (`stem`, without "*"), or an order with searches left that gives none.
QString CutOffAtDepthMessage(const QString& stem);
QString NoSearchMessage(const QString& code);

// The text that tells the user which ticked codes were passed over.
QString SkippedCodesMessage(const QStringList& codes);

// The text that tells the user which searches of a complete harvest could not
// be narrowed (each "CODE query"), naming the first ten.
QString UnresolvedPrefixesMessage(const QStringList& queries);

// What a country's finished harvest says against the file it replaces, when
// that needs telling: it had no towns (CODE.txt was kept), or fewer than half
// as many as before (the earlier file is the backup). Empty otherwise.
QString PreviousHarvestLine(const QString& countryCode, qint64 towns, qint64 previousTowns, bool keptPrevious);
// The lines of a run, with what to do about them.
QString PreviousHarvestsMessage(const QStringList& lines);

// The text that tells the user that characters were written as '?'.
QString ReplacedCharactersMessage(const QByteArray& charset);

} // namespace kestrine

Q_DECLARE_METATYPE(kestrine::RunPhase)
