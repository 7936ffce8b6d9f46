#pragma once

// The file steps behind CountryOutput: paths of a country's partial harvest,
// moves that report the system's reason, and the commit that puts a finished
// partial file in place. Every step that changes the folder leaves it in a
// state that keeps the most recent complete harvest.

#include <QByteArray>
#include <QString>

class QFile;

namespace kestrine {

class HarvestJournal;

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

// Renames over an existing file (atomically) or deletes a file; an absent file
// to delete is no error. Throw AppError with the system's reason.
void ReplaceFile(const QString& from, const QString& to);
void RemoveFileIfPresent(const QString& path);
// A whole file read by plain system calls (the journal, at every search):
// 0 or the errno of the failure.
int ReadWholeFile(const QString& path, QByteArray& bytes);
// Whether a write must reach the disk before the program goes on.
enum class Durability { Flushed, Synced };
// Copies a file and forces the copy to disk. Throws AppError.
void CopyFileDurably(const QString& from, const QString& to);
// Writes a whole file and forces it to disk. Throws AppError.
void WriteFileDurably(const QString& to, const QByteArray& bytes);
// Forces an open file's data to disk. Throws AppError.
void SyncToDisk(QFile& file);

// Puts the finished CODE.txt.part in place as CODE.txt. A complete current
// file becomes the backup (the old backup goes); a current file that is the
// partial result of a stop is replaced and the backup stays. Repeating it
// after a kill at any step finishes the same commit.
void MovePartIntoPlace(const QString& folder, const QString& countryCode, bool currentIsPartial);

// Finishes the commits of the journal that a kill interrupted: all of them, or
// the one of a country.
void FinishInterruptedCommits(HarvestJournal& journal, const QString& folder);
void FinishInterruptedCommit(HarvestJournal& journal, const QString& folder, const QString& countryCode);

// Tests stand in for a kill after the n-th change to the folder: the hook is
// called after every step that changes it and may throw.
using FolderStepHook = void (*)();
void SetFolderStepHook(FolderStepHook hook);
void FolderStepDone();

} // namespace kestrine
