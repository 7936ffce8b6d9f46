/*
 * Names the files that stand beside a country's file and carries out the steps that turn a .part
 * file into the country file. MovePartIntoPlace() keeps an earlier complete file as the backup,
 * and the partial mark tells it which current files are not complete. The order of steps lets a
 * commit cut short by a kill be run again from its start, which FinishInterruptedCommit() does
 * with what the journal recorded. Failures become AppError with the system's reason, and completed
 * steps are announced through FolderStepDone().
 */
#include "harvest/files/PartFiles.h"

#include "harvest/files/CountryFiles.h"
#include "harvest/files/FileTemplates.h"
#include "harvest/files/HarvestJournal.h"
#include "harvest/files/RunFile.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrine {

const QString kPartFileSource = QStringLiteral("kestrine.harvest");

namespace {

// Null means that nobody is told of the steps.
FolderStepHook g_stepHook = nullptr;

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void ThrowMoveFailed(const QString& what, int error)
{
    throw AppError(kFileMoveFailed, kPartFileSource,
                   QStringLiteral("Cannot %1: %2. %3").arg(what, SystemReason(error), AdviceFor(error)));
}

// The identity of a file as the partial mark records it.
QByteArray Identity(const struct stat& st)
{
    // Device, inode, size and modification time stay the same when a file is renamed, so a mark
    // made for a copy still fits once the copy has been moved into place. Writing new content
    // breaks the match.
    return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' '
           + QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' '
           + QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

// Looks at a symbolic link itself and not at its target. Gives 0 or the errno.
int LinkStatus(const QString& path, struct stat& st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? 0 : errno;
}

// A new or changed file name lives in the folder, so syncing the file alone would not keep it
// through a power cut.
void SyncFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    if (const int error = SyncFolder(folder); error != 0)
        ThrowMoveFailed(QStringLiteral("force the changes of the folder \"%1\" to disk").arg(Native(folder)), error);
}

} // namespace

QString PartFilePath(const QString& folder, const QString& countryCode)
{
    return CountryFilePath(folder, countryCode) + QStringLiteral(".part");
}

QString StoppedCopyPath(const QString& folder, const QString& countryCode)
{
    return CountryFilePath(folder, countryCode) + QStringLiteral(".new");
}

QString PartialMarkPath(const QString& folder, const QString& countryCode)
{
    return CountryFilePath(folder, countryCode) + QStringLiteral(".partial");
}

// The rename swaps the target in one step: a reader finds the old file or the new one, never a
// mixture.
void ReplaceFile(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        ThrowMoveFailed(QStringLiteral("move \"%1\" to \"%2\"").arg(Native(from), Native(to)), errno);
    FolderStepDone();
}

void RemoveFileIfPresent(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        // Saved at once, because building the message could change errno.
        const int error = errno;
        if (error == ENOENT)
            return;
        ThrowMoveFailed(QStringLiteral("delete \"%1\"").arg(Native(path)), error);
    }
    FolderStepDone();
}

void ThrowWriteFailed(const QString& path, int error)
{
    throw AppError(kPartWriteFailed, kPartFileSource,
                   QStringLiteral("Cannot write \"%1\": %2. %3").arg(Native(path), SystemReason(error), AdviceFor(error)));
}

// The source is read whole into memory before the target is opened, so a failed read leaves the
// target as it was.
void CopyFileDurably(const QString& from, const QString& to)
{
    RunFile source;
    QByteArray bytes;
    int error = source.open(from, O_RDONLY);
    if (error == 0)
        error = source.readAll(bytes);
    if (error != 0) {
        throw AppError(kPartOpenFailed, kPartFileSource,
                       QStringLiteral("Cannot read \"%1\": %2. %3").arg(Native(from), SystemReason(error),
                                                                      AdviceFor(error)));
    }
    WriteFileDurably(to, bytes);
}

// The target is emptied first and holds the full bytes for certain only after the sync. The first
// failing step skips the rest and its error is thrown.
void WriteFileDurably(const QString& to, const QByteArray& bytes)
{
    RunFile target;
    int error = target.open(to, O_WRONLY | O_CREAT | O_TRUNC);
    if (error == 0)
        error = target.append(bytes);
    if (error == 0)
        error = target.sync();
    if (error == 0)
        error = target.close();
    if (error != 0)
        ThrowWriteFailed(to, error);
    FolderStepDone();
}

// Compares the identity of the current file with the lines of the mark file. With two whole lines
// and a third cut short, there are two newlines, so the first two pieces are compared and the
// third is ignored. Without a current file or a mark the answer is false.
bool CurrentFileIsPartial(const QString& folder, const QString& countryCode)
{
    struct stat st {};
    if (LinkStatus(CountryFilePath(folder, countryCode), st) != 0)
        return false;
    RunFile mark;
    if (const int error = mark.open(PartialMarkPath(folder, countryCode), O_RDONLY); error == ENOENT) {
        return false;
    } else if (error != 0) {
        throw AppError(kPartOpenFailed, kPartFileSource,
                       QStringLiteral("Cannot read \"%1\": %2. %3")
                           .arg(Native(mark.path()), SystemReason(error), AdviceFor(error)));
    }
    QByteArray lines;
    if (const int error = mark.readAll(lines); error != 0) {
        throw AppError(kPartOpenFailed, kPartFileSource,
                       QStringLiteral("Cannot read \"%1\": %2. %3")
                           .arg(Native(mark.path()), SystemReason(error), AdviceFor(error)));
    }
    // Only whole lines count: a kill may cut the last one short.
    return lines.split('\n').mid(0, lines.count('\n')).contains(Identity(st));
}

// Meant to run before `copy` is moved into place, and `copy` must not be written afterwards, or
// its identity no longer fits.
void MarkAsPartial(const QString& folder, const QString& countryCode, const QString& copy)
{
    struct stat st {};
    if (const int error = LinkStatus(copy, st); error != 0)
        ThrowWriteFailed(copy, error);
    RunFile mark;
    // Appending keeps earlier lines, so a current file that is already marked stays marked until
    // the copy replaces it. A line whose file never got into place matches nothing.
    int error = mark.open(PartialMarkPath(folder, countryCode), O_WRONLY | O_CREAT | O_APPEND);
    if (error == 0)
        error = mark.append(Identity(st) + '\n');
    if (error == 0)
        error = mark.sync();
    if (error != 0)
        ThrowWriteFailed(mark.path(), error);
    FolderStepDone();
    SyncFolderOf(mark.path());
}

// Can be repeated after a kill at any step, since it decides from the files it finds and not from
// what an earlier call did.
PartCommit MovePartIntoPlace(const QString& folder, const QString& countryCode)
{
    const QString part = PartFilePath(folder, countryCode);
    struct stat st {};
    if (const int error = LinkStatus(part, st); error == ENOENT) {
        return PartCommit::Done; // moved (or dropped) before a kill
    } else if (error != 0 || !S_ISREG(st.st_mode)) {
        // Only a regular file is moved. lstat succeeded for a link or a folder, so an errno is
        // chosen here to give the message a reason.
        ThrowMoveFailed(QStringLiteral("move \"%1\" into place").arg(Native(part)),
                        error != 0 ? error : (S_ISLNK(st.st_mode) ? ELOOP : EINVAL));
    }
    const QString current = CountryFilePath(folder, countryCode);
    struct stat currentSt {};
    const bool currentExists = LinkStatus(current, currentSt) == 0;
    // An empty .part file must not displace a country file that has content. It is deleted, and
    // the caller learns that the current file is not from this commit.
    if (st.st_size == 0 && currentExists && currentSt.st_size > 0) {
        RemoveFileIfPresent(part);
        SyncFolderOf(part);
        return PartCommit::KeptCurrent;
    }
    struct stat backupSt {};
    // Used to keep an empty current file from replacing a backup with content: with 0 bytes in the
    // current file and 900 in the backup, the backup stays. If the backup is empty or missing, the
    // empty file may take its place.
    const bool backupHoldsTowns = LinkStatus(BackupFilePath(folder, countryCode), backupSt) == 0 && backupSt.st_size > 0;
    // Without a current file the backup stays: it may be the only complete harvest left.
    if (currentExists && !CurrentFileIsPartial(folder, countryCode) && (currentSt.st_size > 0 || !backupHoldsTowns))
        ReplaceFile(current, BackupFilePath(folder, countryCode));
    // A kill just before this leaves no current file, with the old one already in the backup. The
    // next call then skips the backup step and does this rename.
    ReplaceFile(part, current);
    SyncFolderOf(current); // a power cut, not only a kill, keeps the renames
    // Comes after the synced renames. Were the mark deleted earlier, a kill could leave a partial
    // current file that looks complete and would replace the backup next time.
    RemoveFileIfPresent(PartialMarkPath(folder, countryCode)); // it marks no file now
    return PartCommit::Moved;
}

// Counts newlines, so a last line without one is not included. Gives 0 for an empty file and -1
// when the file cannot be opened or read.
qint64 CountFileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 lines = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 16);
        if (chunk.isEmpty() && file.error() != QFile::NoError)
            return -1;
        lines += chunk.count('\n');
    }
    return lines;
}

// Repeats the steps of a commit in their order and returns false when the country has none open.
bool FinishInterruptedCommit(HarvestJournal& journal, const QString& folder, const QString& countryCode)
{
    const std::optional<JournalEntry> commit = journal.interruptedCommit(countryCode);
    if (!commit)
        return false;
    // The final lines written beside the .part file take its place first.
    const QString beside = StoppedCopyPath(folder, countryCode);
    // If a kill came after this rename, the file beside is gone and the .part file already holds
    // the final lines, so the step is skipped.
    if (journal.commitLinesBeside(countryCode) && QFileInfo::exists(beside))
        ReplaceFile(beside, PartFilePath(folder, countryCode));
    // When the current file was kept, its lines did not come from this entry, so the entry's
    // format is not recorded for it.
    if (MovePartIntoPlace(folder, countryCode) != PartCommit::KeptCurrent)
        RecordCommittedTemplate(folder, countryCode, commit->outputFormat);
    // Last, because the journal's record is what makes the next call take up the commit again.
    journal.finishCommit(countryCode);
    return true;
}

// An error in one country ends the loop by exception; the commits not yet finished stay in the
// journal for a later call.
QStringList FinishInterruptedCommits(HarvestJournal& journal, const QString& folder)
{
    QStringList finished;
    for (const QString& code : journal.interruptedCommits())
        if (FinishInterruptedCommit(journal, folder, code))
            finished << code;
    return finished;
}

void SetFolderStepHook(FolderStepHook hook)
{
    g_stepHook = hook;
}

// Called once a step has succeeded, so a hook sees the folder as it stands between two steps.
void FolderStepDone()
{
    if (g_stepHook)
        g_stepHook();
}

} // namespace kestrine
