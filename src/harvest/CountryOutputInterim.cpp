// A stand-in for the country output until the real one arrives: a plain .part
// file, the journal as a small JSON file, and a QLockFile as the folder lock.

#include "harvest/CountryOutput.h"

#include "harvest/CountryFiles.h"
#include "platform/AppError.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStringEncoder>


namespace kestrine {

namespace {

const QString kSource = QStringLiteral("kestrine.harvest");
enum ErrorNumber { kJournalFailed = 1020, kLocked = 1021, kPartFailed = 1022, kRotateFailed = 1023 };

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// searchState is raw bytes, which JSON text cannot hold, hence Base64. partBytes travels as a
// double, which is exact up to 2^53.
QJsonObject ToJson(const JournalEntry& e)
{
    return QJsonObject{{QStringLiteral("code"), e.countryCode},
                       {QStringLiteral("state"), QString::fromLatin1(e.searchState.toBase64())},
                       {QStringLiteral("partBytes"), double(e.partBytes)},
                       {QStringLiteral("towns"), e.towns},
                       {QStringLiteral("nextQuery"), e.nextQuery},
                       {QStringLiteral("stopped"), e.stopped}};
}

// Reverses ToJson. A missing or mistyped field becomes an empty string, 0 or false instead of an
// error.
JournalEntry FromJson(const QJsonObject& o)
{
    JournalEntry e;
    e.countryCode = o.value(QStringLiteral("code")).toString();
    e.searchState = QByteArray::fromBase64(o.value(QStringLiteral("state")).toString().toLatin1());
    e.partBytes = qint64(o.value(QStringLiteral("partBytes")).toDouble());
    e.towns = o.value(QStringLiteral("towns")).toInt();
    e.nextQuery = o.value(QStringLiteral("nextQuery")).toString();
    e.stopped = o.value(QStringLiteral("stopped")).toBool();
    return e;
}

} // namespace

// ---- journal ---------------------------------------------------------------

struct HarvestJournal::Impl {
    QString path;
    QList<JournalEntry> entries; // as on disk

    void load()
    {
        // No journal file means nothing is unfinished. Text that does not parse gives an empty
        // array, so entries stays empty then too.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return;
        for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array())
            entries << FromJson(v.toObject());
    }

    // Rewritten in place in one write of a few hundred bytes, which a killed
    // process cannot tear; no new file per search (creating and dropping one
    // costs more than the search). No sync to the disk: a journal write lost
    // to a power cut costs a repeated search, not a file.
    void save()
    {
        // With no entry left the file is removed instead of holding an empty array. It is closed
        // first, so the next save() with entries opens a new one.
        if (entries.isEmpty()) {
            file.close();
            if (QFile::exists(path) && !QFile::remove(path))
                throw AppError(kJournalFailed, kSource,
                               QStringLiteral("Cannot remove the harvest journal \"%1\".").arg(Native(path)));
            return;
        }
        QJsonArray array;
        for (const JournalEntry& e : entries)
            array.append(ToJson(e));
        const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
        if (!file.isOpen()) {
            file.setFileName(path);
            // ReadWrite keeps the old bytes, where WriteOnly alone would truncate the file;
            // written then starts at the old length.
            if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
                failed();
            written = file.size();
        }
        if (!file.seek(0) || file.write(bytes) != bytes.size())
            failed();
        // A shorter journal leaves the tail of the old one behind it: after 300 bytes, a new 250
        // would be followed by 50 stale ones and no longer parse, so the file is cut to 250.
        if (bytes.size() < written && !file.resize(bytes.size()))
            failed();
        written = bytes.size();
    }

    [[noreturn]] void failed() const
    {
        throw AppError(kJournalFailed, kSource,
                       QStringLiteral("Cannot write the harvest journal \"%1\": %2. Make room on the disk or "
                                      "choose another output folder.")
                           .arg(Native(path), file.errorString()));
    }

    QFile file;
    qint64 written = 0; // bytes of the journal as last written
};

HarvestJournal::HarvestJournal(const QString& folder) : d(std::make_unique<Impl>())
{
    d->path = FolderWithSeparator(folder) + QStringLiteral(".kestrine-journal.json");
    d->load();
}

HarvestJournal::~HarvestJournal() = default;

QList<JournalEntry> HarvestJournal::unfinished() const
{
    return d->entries;
}

std::optional<JournalEntry> HarvestJournal::entry(const QString& countryCode) const
{
    for (const JournalEntry& e : d->entries)
        if (e.countryCode == countryCode)
            return e;
    return std::nullopt;
}

// A known code is overwritten in its place and a new one goes to the end, so unfinished() lists
// countries in the order they were first put. The whole journal is written each time.
void HarvestJournal::put(const JournalEntry& entry)
{
    bool replaced = false;
    for (JournalEntry& e : d->entries) {
        if (e.countryCode == entry.countryCode) {
            e = entry;
            replaced = true;
        }
    }
    if (!replaced)
        d->entries << entry;
    d->save();
}

void HarvestJournal::remove(const QString& countryCode)
{
    if (d->entries.removeIf([&](const JournalEntry& e) { return e.countryCode == countryCode; }) > 0)
        d->save();
}

QString HarvestJournal::path() const
{
    return d->path;
}

// ---- folder lock -----------------------------------------------------------

struct HarvestFolderLock::Impl {
    explicit Impl(const QString& path) : lock(path) {}
    QLockFile lock;
};

HarvestFolderLock::HarvestFolderLock(const QString& folder)
    : d(std::make_unique<Impl>(FolderWithSeparator(folder) + QStringLiteral(".kestrine.lock")))
{
    // A wait of 0 makes a taken lock fail at once. The lock is held as long as this object lives;
    // QLockFile releases it when destroyed.
    if (d->lock.tryLock(0))
        return;
    qint64 pid = 0;
    QString host;
    QString program;
    // LockFailedError means that another process holds the lock; other errors, such as a folder
    // without write permission, get the general message below.
    if (d->lock.error() == QLockFile::LockFailedError && d->lock.getLockInfo(&pid, &host, &program)) {
        throw AppError(kLocked, kSource,
                       QStringLiteral("The output folder \"%1\" is in use by another harvest (%2, process %3). "
                                      "Wait until that harvest has ended, or choose another output folder.")
                           .arg(Native(folder), program.isEmpty() ? QStringLiteral("unknown program") : program)
                           .arg(pid));
    }
    throw AppError(kLocked, kSource,
                   QStringLiteral("Cannot lock the output folder \"%1\" for the harvest. Check that the folder "
                                  "allows changes.")
                       .arg(Native(folder)));
}

HarvestFolderLock::~HarvestFolderLock() = default;

// ---- country output --------------------------------------------------------

struct CountryOutput::Impl {
    HarvestJournal& journal;
    QString folder;
    QString code;
    QFile part;
    // Encoded lines not yet in the .part file nor counted in partBytes.
    QByteArray buffer;
    qint64 partBytes = 0; // length of the .part file
    QStringEncoder encoder{QStringConverter::System};
    bool currentIsPartial = false; // CODE.txt holds the lines of a stopped harvest

    Impl(HarvestJournal& j, QString f, QString c) : journal(j), folder(std::move(f)), code(std::move(c)) {}

    QString current() const { return CountryFilePath(folder, code); }
    QString backup() const { return BackupFilePath(folder, code); }

    [[noreturn]] void failPart(const QString& what) const
    {
        throw AppError(kPartFailed, kSource,
                       QStringLiteral("Cannot %1 \"%2\": %3. Make room on the disk or choose another output folder.")
                           .arg(what, Native(part.fileName()), part.errorString()));
    }

    void open(QIODevice::OpenMode mode)
    {
        part.setFileName(current() + QStringLiteral(".part"));
        // Unbuffered, so the result of write() in flush() is the system's own and a full disk
        // shows there.
        if (!part.open(mode | QIODevice::Unbuffered))
            failPart(QStringLiteral("open"));
    }

    // Moves the buffered lines to the .part file. partBytes grows only after a full write, so it
    // does not count bytes of a failed one; the journal keeps the earlier length and a resume cuts
    // the rest off.
    void flush()
    {
        if (buffer.isEmpty())
            return;
        if (part.write(buffer) != buffer.size())
            failPart(QStringLiteral("write to"));
        partBytes += buffer.size();
        buffer.clear();
    }

    // QFile::rename fails when the target exists, so the target is deleted first.
    void rename(const QString& from, const QString& to) const
    {
        if (QFile::exists(to) && !QFile::remove(to))
            throw AppError(kRotateFailed, kSource,
                           QStringLiteral("Cannot delete \"%1\". Check that the folder allows changes.").arg(Native(to)));
        if (!QFile::rename(from, to))
            throw AppError(kRotateFailed, kSource,
                           QStringLiteral("Cannot move \"%1\" to \"%2\". Check that the folder allows changes.")
                               .arg(Native(from), Native(to)));
    }

    // Makes way for a new CODE.txt: a complete one becomes the backup, a
    // partial one is simply replaced.
    void rotate()
    {
        if (!QFile::exists(current()))
            return;
        if (currentIsPartial) {
            if (!QFile::remove(current()))
                throw AppError(kRotateFailed, kSource,
                               QStringLiteral("Cannot delete \"%1\". Check that the folder allows changes.")
                                   .arg(Native(current())));
            return;
        }
        // For code FR, FR.txt becomes FR.txt.bak. The partial case above leaves the backup alone,
        // which so keeps the last complete harvest.
        rename(current(), backup());
    }

    JournalEntry entry(const QByteArray& state, qint32 towns, const QString& nextQuery, bool stopped) const
    {
        return JournalEntry{code, state, partBytes, towns, nextQuery, stopped};
    }
};

CountryOutput::CountryOutput(HarvestJournal& journal, const QString& folder, const QString& countryCode)
    : d(std::make_unique<Impl>(journal, folder, countryCode))
{
}

CountryOutput::~CountryOutput() = default;

void CountryOutput::begin()
{
    // Read before anything changes: the old entry's stopped flag tells whether CODE.txt is
    // partial, which rotate() needs later.
    const std::optional<JournalEntry> old = d->journal.entry(d->code);
    d->currentIsPartial = old && old->stopped;
    d->open(QIODevice::WriteOnly | QIODevice::Truncate);
    // A stopped entry stays, since its flag is the record that CODE.txt is partial; the first
    // endSearch() overwrites its other fields.
    if (old && !old->stopped)
        d->journal.remove(d->code);
}

void CountryOutput::resume(const JournalEntry& entry)
{
    d->currentIsPartial = entry.stopped;
    d->open(QIODevice::ReadWrite);
    // The size is tested first, because resize() would lengthen a short file. With 5000 in the
    // entry, a file of 5300 bytes is cut to 5000 and writing goes on there; one of 4200 throws.
    if (d->part.size() < entry.partBytes || !d->part.resize(entry.partBytes) || !d->part.seek(entry.partBytes))
        d->failPart(QStringLiteral("continue"));
    d->partBytes = entry.partBytes;
}

void CountryOutput::appendLine(const QString& line)
{
    d->buffer += d->encoder.encode(line);
    d->buffer.append("\r\n", 2);
}

void CountryOutput::endSearch(const QByteArray& searchState, qint32 towns, const QString& nextQuery)
{
    // Lines before journal: were the entry put first, it could name a length that the .part file
    // does not have. A first search of 1200 bytes is recorded as partBytes 1200.
    d->flush();
    // The flag is carried along, so a resumed run that is interrupted still knows CODE.txt as
    // partial.
    d->journal.put(d->entry(searchState, towns, nextQuery, d->currentIsPartial));
}

void CountryOutput::complete()
{
    d->flush();
    d->part.close();
    d->rotate();
    d->rename(d->part.fileName(), d->current());
    // Last, so that a failure in the steps above leaves the entry in place.
    d->journal.remove(d->code);
}

void CountryOutput::stop(const QByteArray& searchState, qint32 towns, const QString& nextQuery)
{
    d->flush();
    d->journal.put(d->entry(searchState, towns, nextQuery, true));
    d->part.close();
    // Judges the CODE.txt that was there before this stop, hence currentIsPartial is not set to
    // true first. It also frees the name, as QFile::copy does not overwrite.
    d->rotate();
    if (!QFile::copy(d->part.fileName(), d->current()))
        throw AppError(kRotateFailed, kSource,
                       QStringLiteral("Cannot copy \"%1\" to \"%2\". Check that the folder allows changes.")
                           .arg(Native(d->part.fileName()), Native(d->current())));
}

QString CountryOutput::fail()
{
    // Lines not yet flushed are dropped and the journal is left alone, so a resume repeats the
    // search they came from.
    d->buffer.clear();
    d->part.close();
    return d->part.fileName();
}

QString CountryOutput::partPath() const
{
    // Built from folder and code, because part has no file name until open().
    return d->current() + QStringLiteral(".part");
}

bool CountryOutput::replacedCharacters() const
{
    return false;
}

} // namespace kestrine
