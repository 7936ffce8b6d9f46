/*
 * Keeps the unfinished countries of a folder as a list of records in memory that mirrors the
 * journal files. Methods that look at or alter the records call sync() first, which reads the
 * files again when they have changed, and then search the list by country code. Changes go through
 * Impl::change(), which updates the list and stores the same change as JSON; reading replays those
 * changes on an empty list. A record carries a committing flag that splits the list in two:
 * unfinished() and entry() show the records without it, the commit methods those with it.
 */
#include "harvest/files/HarvestJournal.h"
#include "harvest/files/CountryFiles.h"
#include "harvest/files/JournalSlots.h"
#include "harvest/files/PartFiles.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestrine {

namespace {

// A country's entry and the state of its commit. linesBeside has a meaning only while committing
// is set, and ToJson() writes it only then.
struct Record {
    JournalEntry entry;
    bool committing = false;
    bool linesBeside = false;
};

QJsonObject ToJson(const Record& r)
{
    // The search state is arbitrary bytes, so it travels as base64 text. JSON numbers are doubles,
    // which hold a file length exactly up to 2^53 bytes.
    QJsonObject o{
        {QStringLiteral("code"), r.entry.countryCode},
        {QStringLiteral("state"), QString::fromLatin1(r.entry.searchState.toBase64())},
        {QStringLiteral("partBytes"), double(r.entry.partBytes)},
        {QStringLiteral("towns"), r.entry.towns},
        {QStringLiteral("nextQuery"), r.entry.nextQuery},
        {QStringLiteral("stopped"), r.entry.stopped},
        {QStringLiteral("template"), r.entry.outputFormat},
        {QStringLiteral("site"), r.entry.siteAddress},
    };
    // An empty hash is left out, and parseRecord() reads a missing key as an empty string, so the
    // entry comes back unchanged.
    if (!r.entry.partHash.isEmpty())
        o.insert(QStringLiteral("partHash"), r.entry.partHash);
    if (r.committing) {
        o.insert(QStringLiteral("committing"), true);
        o.insert(QStringLiteral("linesBeside"), r.linesBeside);
    }
    return o;
}

QByteArray Compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A change: the records that are added or replace those of their country,
// and the countries that go.
QByteArray Change(const QList<Record>& put, const QStringList& removed)
{
    // The keys and their meaning must match what apply() reads. With all records as `put` and
    // nothing removed, the same form serves as a full copy.
    QJsonArray records;
    for (const Record& r : put)
        records.append(ToJson(r));
    return Compact(QJsonObject{{QStringLiteral("put"), records},
                               {QStringLiteral("remove"), QJsonArray::fromStringList(removed)}});
}

// The journal's changes outgrow its copy: the next one is a fresh copy.
constexpr qint64 kLeastChangeBytes = 256 * 1024;

} // namespace

struct HarvestJournal::Impl {
    Impl(const QString& folder, const QString& base) : folder(folder), path(base), copies(base) {}
    QString folder;
    QString path;
    JournalSlots copies;
    QList<Record> records; // in the order the countries were begun
    bool loaded = false;

    QString shownFiles() const
    {
        return QStringLiteral("\"%1\" and \"%2\"")
            .arg(QDir::toNativeSeparators(copies.slotPath(0)), QDir::toNativeSeparators(copies.slotPath(1)));
    }

    [[noreturn]] void damaged(const QString& what) const
    {
        throw AppError(kJournalDamaged, kPartFileSource,
                       QStringLiteral("The harvest journal cannot be used: %1. Delete it (the files %2) to start "
                                      "the unfinished harvests afresh; the country files stay as they are.")
                           .arg(what, shownFiles()));
    }

    // The position of a country's record, or -1. The position holds only until the next sync() or
    // change, as both can rebuild or shift the list.
    qsizetype indexOf(const QString& code) const
    {
        for (qsizetype i = 0; i < records.size(); ++i)
            if (records[i].entry.countryCode == code)
                return i;
        return -1;
    }

    // Country, search state and file length are required, and without them the whole journal
    // counts as damaged. Other fields fall back to empty, 0 or false when they are missing.
    Record parseRecord(const QJsonValue& value) const
    {
        const QJsonObject o = value.toObject();
        Record r;
        r.entry.countryCode = o.value(QStringLiteral("code")).toString();
        const QJsonValue state = o.value(QStringLiteral("state"));
        // Without the abort option, characters outside base64 would be skipped and a garbled state
        // would pass as a valid one.
        const auto decoded = QByteArray::fromBase64Encoding(state.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        // A missing or non-numeric length becomes -1 and is refused below, while 0 is a valid
        // length. The isString() test is needed too: a missing state would decode to empty bytes,
        // which mean a fresh start.
        const double partBytes = o.value(QStringLiteral("partBytes")).toDouble(-1);
        if (r.entry.countryCode.isEmpty() || !state.isString() || !decoded || partBytes < 0)
            damaged(QStringLiteral("an entry lacks its country, search state or file length"));
        r.entry.searchState = *decoded;
        r.entry.partBytes = qint64(partBytes);
        r.entry.towns = o.value(QStringLiteral("towns")).toInt();
        r.entry.nextQuery = o.value(QStringLiteral("nextQuery")).toString();
        r.entry.stopped = o.value(QStringLiteral("stopped")).toBool();
        r.entry.outputFormat = o.value(QStringLiteral("template")).toString();
        r.entry.siteAddress = o.value(QStringLiteral("site")).toString();
        r.entry.partHash = o.value(QStringLiteral("partHash")).toString();
        r.committing = o.value(QStringLiteral("committing")).toBool();
        r.linesBeside = o.value(QStringLiteral("linesBeside")).toBool();
        return r;
    }

    // Parses every record of the change before the list is touched, so a bad record throws with
    // none of its change applied.
    void apply(const QByteArray& change)
    {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(change, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            damaged(QStringLiteral("a change cannot be read (%1)").arg(parseError.errorString()));
        const QJsonObject o = doc.object();
        QList<Record> put;
        for (const QJsonValue& value : o.value(QStringLiteral("put")).toArray())
            put.append(parseRecord(value));
        QStringList removed;
        for (const QJsonValue& code : o.value(QStringLiteral("remove")).toArray())
            removed.append(code.toString());
        apply(put, removed);
    }

    // Removals come first, then a known country is replaced where it stands and a new one goes to
    // the end, which keeps the order of beginning. With A, B, C in the list, removing A and
    // putting B and D gives B, C, D.
    void apply(const QList<Record>& put, const QStringList& removed)
    {
        for (const QString& code : removed)
            if (const qsizetype i = indexOf(code); i >= 0)
                records.removeAt(i);
        for (const Record& r : put) {
            if (const qsizetype i = indexOf(r.entry.countryCode); i >= 0)
                records[i] = r;
            else
                records.append(r);
        }
    }

    // Up to date with the files: read at the first use and whenever another
    // object has written them since.
    void sync()
    {
        if (loaded && !copies.changedOnDisk())
            return;
        // The list counts as unloaded until the replay has ended. If damaged() throws halfway, the
        // next use reads the files again and does not work on half a list.
        records.clear();
        loaded = false;
        const JournalSlots::Loaded read = copies.load();
        if (!read.problem.isEmpty())
            damaged(read.problem);
        // Order matters here: a later change replaces or removes what earlier ones put.
        for (const QByteArray& change : read.records)
            apply(change);
        loaded = true;
    }

    [[noreturn]] void writeFailed(int error) const
    {
        throw AppError(kJournalWriteFailed, kPartFileSource,
                       QStringLiteral("Cannot write the harvest journal \"%1\": %2. %3")
                           .arg(QDir::toNativeSeparators(copies.failedPath()), SystemReason(error), AdviceFor(error)));
    }

    // One change, applied in memory and written as one record. The journal
    // of a folder with nothing unfinished is no file at all. A search's
    // change is not forced to disk (that would cost the run more than the
    // search); the changes that guard the country files are.
    void change(const QList<Record>& put, const QStringList& removed, Durability durability)
    {
        // The change is applied before the way of writing is chosen, because both the test for an
        // empty list and the full copy below need the list as it will be.
        const QByteArray bytes = Change(put, removed);
        apply(put, removed);
        int error = 0;
        if (records.isEmpty()) {
            // Appending goes on until the changes reach the larger of 256 KiB and twice the copy.
            // A copy of 100 KiB gives a limit of 256 KiB, one of 300 KiB a limit of 600 KiB; a
            // rewrite then folds everything into one record.
            copies.clear();
        } else if (copies.hasCopy() && copies.changeBytes() < qMax(kLeastChangeBytes, 2 * copies.copyBytes())) {
            error = copies.append(bytes, durability);
        } else {
            error = copies.rewrite(Change(records, {}), durability);
        }
        // The list already holds the change that failed to reach the files, so it must not be used
        // as it stands.
        if (error != 0) {
            loaded = false; // read again at the next use: the files are what counts
            writeFailed(error);
        }
        FolderStepDone();
    }
};

// Touches no file; the first method that needs the records reads them.
HarvestJournal::HarvestJournal(const QString& folder)
    : d(std::make_unique<Impl>(folder, FolderWithSeparator(folder) + QStringLiteral(".kestrine-journal")))
{
}

HarvestJournal::~HarvestJournal() = default;

QString HarvestJournal::path() const
{
    return d->path;
}

QString HarvestJournal::shownFiles() const
{
    return d->shownFiles();
}

// Although const, this may read the files again, since sync() changes the Impl behind the pointer
// and not this object.
QList<JournalEntry> HarvestJournal::unfinished() const
{
    d->sync();
    QList<JournalEntry> entries;
    for (const Record& r : d->records)
        if (!r.committing)
            entries.append(r.entry);
    return entries;
}

std::optional<JournalEntry> HarvestJournal::entry(const QString& countryCode) const
{
    d->sync();
    const qsizetype i = d->indexOf(countryCode);
    if (i < 0 || d->records[i].committing)
        return std::nullopt;
    return d->records[i].entry;
}

// The new record has committing unset, so putting a country whose commit is under way turns it
// back into an unfinished one.
void HarvestJournal::put(const JournalEntry& entry)
{
    d->sync();
    d->change({Record{entry}}, {}, Durability::Flushed);
}

// A country in the middle of a commit counts as present and is left alone. When nothing is
// missing, nothing is written.
void HarvestJournal::addMissing(const QList<JournalEntry>& entries)
{
    d->sync();
    QList<Record> missing;
    for (const JournalEntry& e : entries)
        if (d->indexOf(e.countryCode) < 0)
            missing.append(Record{e});
    if (!missing.isEmpty())
        d->change(missing, {}, Durability::Flushed);
}

void HarvestJournal::remove(const QString& countryCode)
{
    d->sync();
    if (d->indexOf(countryCode) >= 0)
        d->change({}, {countryCode}, Durability::Flushed);
}

// Marks the country before its files are moved. The mark is synced so that even a power cut during
// the moves leaves a record that FinishInterruptedCommit() can act on.
void HarvestJournal::beginCommit(const QString& countryCode, bool linesBeside)
{
    d->sync();
    const qsizetype i = d->indexOf(countryCode);
    // An existing record keeps its entry, so the output format is still known when the commit is
    // finished later. A country without a record gets a blank one to carry the mark.
    Record r = i < 0 ? Record{JournalEntry::Afresh(countryCode)} : d->records[i];
    r.committing = true;
    r.linesBeside = linesBeside;
    d->change({r}, {}, Durability::Synced);
}

// Removes the record as remove() does, but synced. It belongs after the last file move, because
// without the record nothing would finish the commit.
void HarvestJournal::finishCommit(const QString& countryCode)
{
    d->sync();
    if (d->indexOf(countryCode) >= 0)
        d->change({}, {countryCode}, Durability::Synced);
}

// The codes are a list of their own, so a caller may finish commits, and so shrink the records,
// while going through it.
QStringList HarvestJournal::interruptedCommits() const
{
    d->sync();
    QStringList codes;
    for (const Record& r : d->records)
        if (r.committing)
            codes.append(r.entry.countryCode);
    return codes;
}

// The counterpart of entry(): for a given country at most one of the two gives a value.
std::optional<JournalEntry> HarvestJournal::interruptedCommit(const QString& countryCode) const
{
    d->sync();
    const qsizetype i = d->indexOf(countryCode);
    if (i < 0 || !d->records[i].committing)
        return std::nullopt;
    return d->records[i].entry;
}

bool HarvestJournal::commitLinesBeside(const QString& countryCode) const
{
    d->sync();
    const qsizetype i = d->indexOf(countryCode);
    return i >= 0 && d->records[i].committing && d->records[i].linesBeside;
}

} // namespace kestrine
