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
    QByteArray searchState; // opaque to the files: the searcher's own state (pending prefixes ...); empty: afresh
    qint64 partBytes = 0;   // length of CODE.txt.part that matches searchState
    qint32 towns = 0;       // towns written to the .part file so far
    QString nextQuery;      // for messages ("next query lag*"); may be empty
    bool stopped = false;   // ended by Stop (else failed or killed)
    // What the lines in the .part file were made with: a resume continues
    // with them, never mixes them with others. Empty when not known.
    QString outputFormat = {};
    QString siteAddress = {};
    // What the first partBytes bytes of the .part file hold ("crc32:" and 8 hex
    // digits): a resume refuses a file whose bytes are others. Empty in entries
    // of older versions.
    QString partHash = {};

    static JournalEntry Afresh(const QString& code) // a country to start from its beginning
    {
        JournalEntry e;
        e.countryCode = code;
        return e;
    }
};

// The folder's journal of unfinished countries, kept in the files path() +
// ".0" and ".1" (JournalSlots.h). It is read once and then kept in memory;
// every change is one record appended to it, so a search costs the same
// whatever the journal holds, and a kill leaves the journal before or after
// the change, never between. Another object of the same folder's changes are
// seen (the files are compared before every use). A journal that cannot be
// read throws AppError (naming its files) from every member.
class HarvestJournal {
public:
    explicit HarvestJournal(const QString& folder);
    ~HarvestJournal();

    QList<JournalEntry> unfinished() const;               // in the order they were begun
    std::optional<JournalEntry> entry(const QString& countryCode) const;
    void put(const JournalEntry& entry);                  // adds or replaces; throws AppError
    // The entries whose countries the journal lacks, added in one step.
    void addMissing(const QList<JournalEntry>& entries);
    void remove(const QString& countryCode);              // throws AppError
    QString path() const;
    QString shownFiles() const; // both files, for messages

    // Which countries are moving their .part file into place (a kill in
    // between leaves a commit that the next HarvestFolderLock or
    // CountryOutput::begin/resume finishes). `linesBeside`: the final lines
    // are still in CODE.txt.new, to become the .part file first. Changes are
    // forced to disk and throw AppError.
    void beginCommit(const QString& countryCode, bool linesBeside = false);
    void finishCommit(const QString& countryCode); // entry removed, CODE.txt complete
    QStringList interruptedCommits() const;
    // The entry of a country whose commit was interrupted (what its lines were made with).
    std::optional<JournalEntry> interruptedCommit(const QString& countryCode) const;
    bool commitLinesBeside(const QString& countryCode) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kestrine
