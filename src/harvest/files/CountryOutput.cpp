#include "harvest/files/CountryOutput.h"
#include "harvest/files/FileTemplates.h"

#include "harvest/files/CountryFiles.h"
#include "harvest/files/LocaleEncoder.h"
#include "harvest/files/PartFiles.h"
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

    QByteArray encodeLines(const QStringList& lines)
    {
        QByteArray bytes;
        for (const QString& line : lines) {
            bytes += encoder.encode(line);
            bytes += "\r\n";
        }
        return bytes;
    }

    void stop(const QByteArray& state, qint32 towns, const QString& nextQuery, const QStringList* shownLines);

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

void CountryOutput::appendRaw(const QByteArray& bytes)
{
    d->buffer += bytes;
}

QByteArray CountryOutput::partContents()
{
    if (!d->part.seek(0))
        d->cannotResume(QStringLiteral("\"%1\" cannot be read: %2").arg(d->shownPart(), d->part.errorString()));
    const QByteArray bytes = d->part.read(d->partBytes);
    if (bytes.size() != d->partBytes || !d->part.seek(d->partBytes))
        d->cannotResume(QStringLiteral("\"%1\" cannot be read: %2").arg(d->shownPart(), d->part.errorString()));
    return bytes;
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
    RecordCommittedTemplate(d->folder, d->code);
    d->journal.finishCommit(d->code);
}

// The records in the .part file give way to the final lines before the
// commit: written beside it first, so that a kill leaves either the records
// (resumable) or the final lines, never a mix.
void CountryOutput::complete(const QStringList& finalLines)
{
    d->writeBuffer();
    d->part.close();
    const QString copy = StoppedCopyPath(d->folder, d->code);
    WriteFileDurably(copy, d->encodeLines(finalLines));
    ReplaceFile(copy, d->part.fileName());
    d->journal.beginCommit(d->code);
    MovePartIntoPlace(d->folder, d->code, d->journal.currentFileIsPartial(d->code));
    RecordCommittedTemplate(d->folder, d->code);
    d->journal.finishCommit(d->code);
}

// CODE.txt shows the lines so far. A complete CODE.txt becomes the backup
// first; a CODE.txt that an earlier stop left is simply replaced, so the
// backup keeps the last complete harvest. The .part file stays for a resume.
void CountryOutput::stop(const QByteArray& searchState, qint32 towns, const QString& nextQuery)
{
    d->stop(searchState, towns, nextQuery, nullptr);
}

void CountryOutput::stop(const QByteArray& searchState, qint32 towns, const QString& nextQuery,
                         const QStringList& shownLines)
{
    d->stop(searchState, towns, nextQuery, &shownLines);
}

void CountryOutput::Impl::stop(const QByteArray& state, qint32 towns, const QString& nextQuery,
                               const QStringList* shownLines)
{
    writeBuffer();
    const QString current = CountryFilePath(folder, code);
    const QString copy = StoppedCopyPath(folder, code);
    if (shownLines)
        WriteFileDurably(copy, encodeLines(*shownLines));
    else
        CopyFileDurably(part.fileName(), copy);
    part.close();
    journal.put(entry(state, towns, nextQuery, true));
    if (!journal.currentFileIsPartial(code)) {
        if (QFile::exists(current)) {
            RemoveFileIfPresent(BackupFilePath(folder, code));
            ReplaceFile(current, BackupFilePath(folder, code));
        }
        // Marked before it appears: a partial CODE.txt is never taken for a complete one.
        journal.setCurrentFileIsPartial(code, true);
    }
    ReplaceFile(copy, current);
    RecordCommittedTemplate(folder, code);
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
