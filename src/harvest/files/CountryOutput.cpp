#include "harvest/files/CountryOutput.h"

#include "harvest/files/CountryFiles.h"
#include "harvest/files/FileTemplates.h"
#include "harvest/files/LocaleEncoder.h"
#include "harvest/files/PartFiles.h"
#include "harvest/files/PartHash.h"
#include "harvest/files/RunFile.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>

namespace kestrine {

struct CountryOutput::Impl {
    HarvestJournal& journal;
    QString folder;
    QString code;
    RunFile part;
    QString partPath;
    QByteArray buffer;
    qint64 partBytes = 0; // what the .part file holds of finished searches
    PartHash partHash;    // of those bytes, kept up with every write
    JournalEntry origin;  // the entry's template and site, kept by every search
    LocaleEncoder encoder; // the locale's character set; '?' for what it cannot hold
    QStringList notices;   // what the user should know once the run is over

    Impl(HarvestJournal& j, const QString& f, const QString& c)
        : journal(j), folder(f), code(c), partPath(PartFilePath(f, c)) {}

    QString shownPart() const { return QDir::toNativeSeparators(partPath); }
    void record(const QString& notice)
    {
        if (!notice.isEmpty())
            notices.append(notice);
    }

    int open(int flags)
    {
        RemoveFileIfPresent(StoppedCopyPath(folder, code));
        buffer.clear();
        return part.open(partPath, flags);
    }

    [[noreturn]] void cannotResume(const QString& why)
    {
        part.close();
        throw AppError(kResumeImpossible, kPartFileSource,
                       QStringLiteral("Cannot continue the harvest of %1: %2. Start %1 afresh.").arg(code, why));
    }

    // A full disk shows at the write of the search that meets it.
    void writeBuffer()
    {
        if (buffer.isEmpty())
            return;
        if (const int error = part.writeAt(partBytes, buffer); error != 0) {
            part.truncate(partBytes); // else a resume cuts back
            throw AppError(kPartWriteFailed, kPartFileSource,
                           QStringLiteral("Cannot write the lines of %1 to \"%2\": %3. %4")
                               .arg(code, shownPart(), SystemReason(error), AdviceFor(error)));
        }
        partBytes += buffer.size();
        partHash.add(buffer);
        buffer.clear();
    }

    void syncPart()
    {
        if (const int error = part.sync(); error != 0)
            ThrowWriteFailed(partPath, error);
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

    CommitReport reportFor(qint64 towns) const
    {
        const QString current = CountryFilePath(folder, code);
        CommitReport report;
        report.towns = towns;
        if (QFile::exists(current)) {
            report.previousTowns = CountFileLines(current);
            report.previousPartial = CurrentFileIsPartial(folder, code);
        }
        return report;
    }

    // After the journal's beginCommit: the .part file takes CODE.txt's place.
    void commit(CommitReport& report)
    {
        report.keptPrevious = MovePartIntoPlace(folder, code) == PartCommit::KeptCurrent;
        if (!report.keptPrevious)
            record(RecordCommittedTemplate(folder, code, origin.outputFormat)); // CODE.txt keeps its own otherwise
        journal.finishCommit(code);
    }

    JournalEntry entry(const QByteArray& state, qint32 towns, const QString& nextQuery, bool stopped) const
    {
        return JournalEntry{code, state, partBytes, towns, nextQuery, stopped, origin.outputFormat,
                            origin.siteAddress, partHash.text()};
    }
};

CountryOutput::CountryOutput(HarvestJournal& journal, const QString& folder, const QString& countryCode)
    : d(std::make_unique<Impl>(journal, folder, countryCode))
{
}

CountryOutput::~CountryOutput() = default; // the .part file closes; buffered lines are dropped

void CountryOutput::begin(const JournalEntry& fresh)
{
    // A commit that a kill interrupted holds the latest complete harvest: finish it first.
    FinishInterruptedCommit(d->journal, d->folder, d->code);
    // The entry is made fresh before the file is cut: it must never point
    // into a cut file, and the country never leaves the journal.
    d->origin = fresh;
    d->partBytes = 0;
    d->partHash = PartHash();
    d->journal.put(d->entry(fresh.searchState, 0, fresh.nextQuery, false));
    if (const int error = d->open(O_RDWR | O_CREAT | O_TRUNC); error != 0) {
        throw AppError(kPartOpenFailed, kPartFileSource,
                       QStringLiteral("Cannot create \"%1\" for the lines of %2: %3. %4")
                           .arg(d->shownPart(), d->code, SystemReason(error), AdviceFor(error)));
    }
}

void CountryOutput::resume(const JournalEntry& entry)
{
    FinishInterruptedCommit(d->journal, d->folder, d->code);
    d->origin = entry;
    // Nothing to keep: a kill may have come before the file was made.
    if (const int error = d->open(entry.partBytes == 0 ? O_RDWR | O_CREAT : O_RDWR); error != 0)
        d->cannotResume(QStringLiteral("\"%1\" cannot be opened: %2").arg(d->shownPart(), SystemReason(error)));
    if (const qint64 size = d->part.size(); size < entry.partBytes) {
        d->cannotResume(QStringLiteral("\"%1\" holds %2 bytes, fewer than the %3 its journal expects")
                            .arg(d->shownPart())
                            .arg(size)
                            .arg(entry.partBytes));
    }
    // Bytes that are not the ones the journal recorded (replaced, copied over) are
    // never continued as if they were towns.
    PartHash held;
    if (entry.partBytes > 0) {
        QByteArray bytes;
        if (const int error = d->part.readAll(bytes, entry.partBytes); error != 0)
            d->cannotResume(QStringLiteral("\"%1\" cannot be read: %2").arg(d->shownPart(), SystemReason(error)));
        held.add(bytes);
    }
    if (!entry.partHash.isEmpty() && held.text() != entry.partHash) {
        d->cannotResume(QStringLiteral("\"%1\" does not hold what its journal recorded (its bytes were changed "
                                       "since); move it away to keep it")
                            .arg(d->shownPart()));
    }
    // A kill can leave lines of a search that the journal never recorded.
    if (const int error = d->part.truncate(entry.partBytes); error != 0)
        d->cannotResume(QStringLiteral("\"%1\" cannot be cut back: %2").arg(d->shownPart(), SystemReason(error)));
    d->partBytes = entry.partBytes;
    d->partHash = held;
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
    QByteArray bytes;
    if (const int error = d->part.readAll(bytes, d->partBytes); error != 0 || bytes.size() != d->partBytes) {
        d->cannotResume(QStringLiteral("\"%1\" cannot be read: %2")
                            .arg(d->shownPart(), error != 0 ? SystemReason(error) : QStringLiteral("it is short")));
    }
    return bytes;
}

void CountryOutput::endSearch(const QByteArray& searchState, qint32 towns, const QString& nextQuery)
{
    d->writeBuffer();
    d->journal.put(d->entry(searchState, towns, nextQuery, false));
}

CommitReport CountryOutput::complete()
{
    d->writeBuffer();
    d->syncPart();
    d->part.close();
    CommitReport report = d->reportFor(CountFileLines(d->partPath));
    d->journal.beginCommit(d->code);
    d->commit(report);
    return report;
}

// The records in the .part file give way to the final lines: written beside
// it first and recorded as the commit's before they replace it, so that a
// kill leaves either the records (resumable) or a commit that is finished.
CommitReport CountryOutput::complete(const QStringList& finalLines)
{
    d->writeBuffer();
    d->part.close();
    const QString beside = StoppedCopyPath(d->folder, d->code);
    WriteFileDurably(beside, d->encodeLines(finalLines));
    CommitReport report = d->reportFor(finalLines.size());
    d->journal.beginCommit(d->code, true);
    ReplaceFile(beside, d->partPath);
    d->commit(report);
    return report;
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
        CopyFileDurably(partPath, copy);
    part.close();
    journal.put(entry(state, towns, nextQuery, true));
    if (!CurrentFileIsPartial(folder, code) && QFile::exists(current))
        ReplaceFile(current, BackupFilePath(folder, code));
    // Marked before it appears: a partial CODE.txt is never taken for a complete one.
    MarkAsPartial(folder, code, copy);
    ReplaceFile(copy, current);
    record(RecordCommittedTemplate(folder, code, origin.outputFormat));
}

QString CountryOutput::fail()
{
    // Best effort: the disk may be what failed. The journal's length still
    // marks where a resume cuts back to; the message names the .part file
    // only when the lines so far did reach it.
    bool kept = true;
    try {
        d->writeBuffer();
    } catch (const AppError&) {
        kept = false;
    }
    d->part.close();
    try {
        if (auto entry = d->journal.entry(d->code); entry && entry->stopped) {
            entry->stopped = false;
            d->journal.put(*entry);
        }
    } catch (const AppError&) {
        kept = false;
    }
    return kept ? d->partPath : QString();
}

bool CountryOutput::replacedCharacters() const
{
    return d->encoder.replacedAny();
}

QStringList CountryOutput::notices() const
{
    return d->notices;
}

} // namespace kestrine
