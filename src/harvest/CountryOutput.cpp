#include "harvest/CountryOutput.h"

#include "harvest/CountryFiles.h"
#include "harvest/LocaleEncoder.h"
#include "harvest/PartFiles.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>

namespace kestrine {

struct CountryOutput::Impl {
    HarvestJournal& journal;
    QString folder;
    QString code;
    QFile part;
    QByteArray buffer;
    qint64 partBytes = 0; // what the .part file holds of finished searches
    LocaleEncoder encoder; // the locale's character set; '?' for what it cannot hold

    Impl(HarvestJournal& j, const QString& f, const QString& c)
        : journal(j), folder(f), code(c), part(PartFilePath(f, c)) {}

    QString shownPart() const { return QDir::toNativeSeparators(part.fileName()); }

    // Unbuffered: a full disk shows at the write of the search that meets it.
    bool open(QIODevice::OpenMode mode)
    {
        RemoveFileIfPresent(StoppedCopyPath(folder, code));
        buffer.clear();
        return part.open(mode | QIODevice::Unbuffered);
    }

    [[noreturn]] void cannotResume(const QString& why)
    {
        part.close();
        throw AppError(kResumeImpossible, kPartFileSource,
                       QStringLiteral("Cannot continue the harvest of %1: %2. Start %1 afresh.").arg(code, why));
    }

    void writeBuffer()
    {
        if (buffer.isEmpty())
            return;
        const qint64 written = part.write(buffer);
        if (written != buffer.size()) {
            const QString reason = part.errorString();
            if (!part.isSequential() && part.resize(partBytes)) // else a resume cuts back
                part.seek(partBytes);
            throw AppError(kPartWriteFailed, kPartFileSource,
                           QStringLiteral("Cannot write the lines of %1 to \"%2\": %3. Make room on the "
                                          "disk or choose another output folder, then continue the harvest.")
                               .arg(code, shownPart(), reason));
        }
        partBytes += written;
        buffer.clear();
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

CountryOutput::~CountryOutput() = default; // the .part file closes; buffered lines are dropped

void CountryOutput::begin()
{
    // A commit that a kill interrupted holds the latest complete harvest: finish it first.
    FinishInterruptedCommit(d->journal, d->folder, d->code);
    // The entry goes before the file is cut: it must never point into a cut file.
    d->journal.remove(d->code);
    if (!d->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw AppError(kPartOpenFailed, kPartFileSource,
                       QStringLiteral("Cannot create \"%1\" for the lines of %2: %3. Check the output "
                                      "folder in the settings.")
                           .arg(d->shownPart(), d->code, d->part.errorString()));
    }
    d->partBytes = 0;
}

void CountryOutput::resume(const JournalEntry& entry)
{
    FinishInterruptedCommit(d->journal, d->folder, d->code);
    if (!d->open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        d->cannotResume(QStringLiteral("\"%1\" cannot be opened: %2").arg(d->shownPart(), d->part.errorString()));
    if (d->part.size() < entry.partBytes) {
        d->cannotResume(QStringLiteral("\"%1\" holds %2 bytes, fewer than the %3 its journal expects")
                            .arg(d->shownPart())
                            .arg(d->part.size())
                            .arg(entry.partBytes));
    }
    // A kill can leave lines of a search that the journal never recorded.
    if (!d->part.resize(entry.partBytes) || !d->part.seek(entry.partBytes))
        d->cannotResume(QStringLiteral("\"%1\" cannot be cut back: %2").arg(d->shownPart(), d->part.errorString()));
    d->partBytes = entry.partBytes;
}

void CountryOutput::appendLine(const QString& line)
{
    d->buffer += d->encoder.encode(line);
    d->buffer += "\r\n";
}

void CountryOutput::endSearch(const QByteArray& searchState, qint32 towns, const QString& nextQuery)
{
    d->writeBuffer();
    d->journal.put(d->entry(searchState, towns, nextQuery, false));
}

void CountryOutput::complete()
{
    d->writeBuffer();
    SyncToDisk(d->part);
    d->part.close();
    d->journal.beginCommit(d->code);
    MovePartIntoPlace(d->folder, d->code, d->journal.currentFileIsPartial(d->code));
    d->journal.finishCommit(d->code);
}

// CODE.txt shows the lines so far. A complete CODE.txt becomes the backup
// first; a CODE.txt that an earlier stop left is simply replaced, so the
// backup keeps the last complete harvest. The .part file stays for a resume.
void CountryOutput::stop(const QByteArray& searchState, qint32 towns, const QString& nextQuery)
{
    d->writeBuffer();
    const QString current = CountryFilePath(d->folder, d->code);
    const QString copy = StoppedCopyPath(d->folder, d->code);
    CopyFileDurably(d->part.fileName(), copy);
    d->part.close();
    d->journal.put(d->entry(searchState, towns, nextQuery, true));
    if (!d->journal.currentFileIsPartial(d->code)) {
        if (QFile::exists(current)) {
            RemoveFileIfPresent(BackupFilePath(d->folder, d->code));
            ReplaceFile(current, BackupFilePath(d->folder, d->code));
        }
        // Marked before it appears: a partial CODE.txt is never taken for a complete one.
        d->journal.setCurrentFileIsPartial(d->code, true);
    }
    ReplaceFile(copy, current);
}

QString CountryOutput::fail()
{
    // Best effort: the disk may be what failed. The journal's length still
    // marks where a resume cuts back to.
    try {
        d->writeBuffer();
    } catch (const AppError&) {
    }
    d->part.close();
    try {
        if (auto entry = d->journal.entry(d->code); entry && entry->stopped) {
            entry->stopped = false;
            d->journal.put(*entry);
        }
    } catch (const AppError&) {
    }
    return d->part.fileName();
}

QString CountryOutput::partPath() const
{
    return d->part.fileName();
}

bool CountryOutput::replacedCharacters() const
{
    return d->encoder.replacedAny();
}

} // namespace kestrine
