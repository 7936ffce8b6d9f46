#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestrine {

// One unfinished country as the journal holds it.
struct JournalEntry {
    QString countryCode;
    QByteArray searchState; // opaque to the files: the searcher's own state (pending prefixes ...)
    qint64 partBytes = 0;   // length of CODE.txt.part that matches searchState
    qint32 towns = 0;       // towns written to the .part file so far
    QString nextQuery;      // for messages ("next query lag*"); may be empty
    bool stopped = false;   // ended by Stop (else failed or killed)
};

// The folder's journal of unfinished countries: path() names it; it is kept
// as two small files, path() + ".0" and ".1", written in turn (JournalSlots.h).
// Every change is written at once and atomically.
class HarvestJournal {
public:
    explicit HarvestJournal(const QString& folder);
    ~HarvestJournal();

    QList<JournalEntry> unfinished() const;               // in the order they were begun
    std::optional<JournalEntry> entry(const QString& countryCode) const;
    void put(const JournalEntry& entry);                  // adds or replaces; throws AppError
    void remove(const QString& countryCode);              // throws AppError
    QString path() const;

    // Kept for CountryOutput, beside the entries: whether CODE.txt holds the
    // lines of a stopped harvest (it is then replaced, never rotated into
    // .bak), and which countries are moving their .part file into place (a
    // kill in between leaves a commit that the next HarvestFolderLock or
    // CountryOutput::begin/resume finishes). Changes throw AppError.
    bool currentFileIsPartial(const QString& countryCode) const;
    void setCurrentFileIsPartial(const QString& countryCode, bool partial);
    void beginCommit(const QString& countryCode);
    void finishCommit(const QString& countryCode); // entry removed, CODE.txt complete
    QStringList interruptedCommits() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kestrine
