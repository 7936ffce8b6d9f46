#pragma once

// The file steps behind CountryOutput: paths of a country's partial harvest,
// moves that report the system's reason, and the commit that puts a finished
// partial file in place. Every step that changes the folder leaves it in a
// state that keeps the most recent complete harvest.

#include <QByteArray>
#include <QString>

namespace kestrine {

class HarvestJournal;
class RunFile;

// AppError numbers of the country output (source "kestrine.harvest").
enum PartFileError {
    kPartWriteFailed = 1020,
    kPartOpenFailed = 1021,
    kFileMoveFailed = 1022,
    kJournalWriteFailed = 1023,
    kJournalDamaged = 1024,
    kFolderInUse = 1025,
    kFolderLockFailed = 1026,
    kResumeImpossible = 1027,
};
extern const QString kPartFileSource;

QString PartFilePath(const QString& folder, const QString& countryCode);   // CODE.txt.part
QString StoppedCopyPath(const QString& folder, const QString& countryCode); // CODE.txt.new
QString PartialMarkPath(const QString& folder, const QString& countryCode); // CODE.txt.partial

// Renames over an existing file (atomically) or deletes a file; an absent file
// to delete is no error. Throw AppError with the system's reason.
void ReplaceFile(const QString& from, const QString& to);
void RemoveFileIfPresent(const QString& path);
// Whether a write must reach the disk before the program goes on.
enum class Durability { Flushed, Synced };
// Copies a file and forces the copy to disk. Throws AppError naming the file
// that failed (a read of the source, a write of the target).
void CopyFileDurably(const QString& from, const QString& to);
// Writes a whole file and forces it to disk. Throws AppError.
void WriteFileDurably(const QString& to, const QByteArray& bytes);
// A failed write or sync of a run file: throws AppError with the reason and
// the advice that fits it.
[[noreturn]] void ThrowWriteFailed(const QString& path, int error);

// Whether CODE.txt holds the lines of a stopped harvest. The mark lives in a
// file of its own beside it (CODE.txt.partial) and names the very file it
// marks (device, inode, size, time), so it cannot be lost with the journal
// and never applies to a file that later took CODE.txt's place.
bool CurrentFileIsPartial(const QString& folder, const QString& countryCode);
// Marks the file at `copy`, about to become CODE.txt, as partial. Throws AppError.
void MarkAsPartial(const QString& folder, const QString& countryCode, const QString& copy);

// Puts the finished CODE.txt.part in place as CODE.txt. A complete current
// file becomes the backup (replacing the old one); a current file that is the
// partial result of a stop is replaced and the backup stays. An empty file
// never pushes towns out: an empty .part is dropped while CODE.txt holds
// anything, and an empty CODE.txt is replaced, not made the backup, while the
// backup holds anything. Repeating it after a kill at any step finishes the
// same commit. The folder is forced to disk after the renames.
enum class PartCommit {
    Moved,       // the .part file is CODE.txt now
    KeptCurrent, // it was empty and dropped; CODE.txt is as it was
    Done,        // nothing left to move: a commit finished before a kill
};
PartCommit MovePartIntoPlace(const QString& folder, const QString& countryCode);

// Lines of a file (its line feeds); -1 when it cannot be read.
qint64 CountFileLines(const QString& path);

// Finishes the commits of the journal that a kill interrupted: all of them, or
// the one of a country. Gives the countries whose commit it finished.
QStringList FinishInterruptedCommits(HarvestJournal& journal, const QString& folder);
bool FinishInterruptedCommit(HarvestJournal& journal, const QString& folder, const QString& countryCode);

// Tests stand in for a kill after the n-th change to the folder: the hook is
// called after every step that changes it and may throw.
using FolderStepHook = void (*)();
void SetFolderStepHook(FolderStepHook hook);
void FolderStepDone();

} // namespace kestrine
