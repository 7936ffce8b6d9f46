#pragma once

// Where one country's lines go while it is harvested, and how they take the
// place of its file. Nothing a run does - completing, stopping, failing, being
// killed or started twice - may leave the folder without the most recent
// complete harvest of a country, nor make a partial harvest look complete.
//
// Files of country CODE in folder F:
//   F/CODE.txt        the current file
//   F/CODE.txt.bak    the previous file
//   F/CODE.txt.part   the lines of a harvest in progress (or interrupted)
//   F/CODE.txt.partial  the mark of a CODE.txt that holds a stopped harvest
// and one journal for the folder (HarvestJournal) that says, per unfinished
// country, what its searcher still has to do and how long the .part file was
// when that was written.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "harvest/files/HarvestJournal.h"

#include <memory>

namespace kestrine {

// How a country's finished harvest compares with the file it replaces.
struct CommitReport {
    qint64 towns = 0;           // lines of the new file
    qint64 previousTowns = -1;  // lines of the CODE.txt before it; -1 when there was none
    bool previousPartial = false; // that CODE.txt held a stopped harvest
    bool keptPrevious = false;  // the new file had no lines: CODE.txt stays as it was
};

// The output of one country during a run. Lines are buffered and reach the
// disk at endSearch(); a write error throws AppError with the system's reason.
class CountryOutput {
public:
    CountryOutput(HarvestJournal& journal, const QString& folder, const QString& countryCode);
    ~CountryOutput(); // without complete/stop/fail: as if killed (files stay, journal stays)
    CountryOutput(const CountryOutput&) = delete;
    CountryOutput& operator=(const CountryOutput&) = delete;

    // A fresh start: any old .part is emptied and the journal's entry becomes
    // `fresh` (what a resume from nothing needs: the search's first state and
    // what the lines are made with) in one step. Or a resume from the
    // journal's entry: the .part file is cut back to entry.partBytes and new
    // lines follow it; a .part file whose bytes are not those the entry's hash
    // recorded is refused. A link where the .part file should be is refused.
    void begin(const JournalEntry& fresh);
    void resume(const JournalEntry& entry);

    void appendLine(const QString& line);   // encoded in the locale's character set, CR LF added
    // Bytes as given: a harvest that keeps its own records in the .part file
    // (the complete harvest's towns) and writes the lines only at the end.
    void appendRaw(const QByteArray& bytes);
    // After resume(): what the .part file holds of the finished searches.
    QByteArray partContents();
    // End of one search: the buffered lines are flushed to the .part file and
    // the journal records searchState with the new length.
    void endSearch(const QByteArray& searchState, qint32 towns, const QString& nextQuery);

    // The country ended normally: .bak removed, CODE.txt moved to .bak,
    // .part becomes CODE.txt, the journal entry is removed. A harvest
    // without lines leaves a CODE.txt with lines as it is (MovePartIntoPlace).
    CommitReport complete();
    // The same, with the final file made of these lines (encoded as by
    // appendLine) instead of the .part file's contents.
    CommitReport complete(const QStringList& finalLines);
    // Stopped by the user: may replace CODE.txt with the lines so far, but
    // never pushes a complete harvest out of .bak for a partial one; the
    // journal keeps the entry so that the harvest can be resumed.
    void stop(const QByteArray& searchState, qint32 towns, const QString& nextQuery);
    // The same, with CODE.txt made of these lines (for a .part file of raw records).
    void stop(const QByteArray& searchState, qint32 towns, const QString& nextQuery, const QStringList& shownLines);
    // Failed: CODE.txt and CODE.txt.bak stay as they are; the .part file and
    // the journal entry stay for a resume. Returns the .part file's path for
    // the message, or an empty text when the last lines could not be kept
    // there (then the journal still marks what a resume can use).
    QString fail();

    // Characters the locale's character set cannot hold were written as '?'.
    bool replacedCharacters() const;
    // What the user should be told once the run is over (a record set aside).
    QStringList notices() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kestrine
