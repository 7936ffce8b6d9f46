#pragma once

// A file of the run in the output folder, by plain system calls: it is never
// opened through a symbolic link (a link where a run file should be is
// refused, so nothing outside the folder is written), and every failure keeps
// the system's reason (errno), so that a message can say "No space left on
// device" and give the advice that fits it.

#include <QByteArray>
#include <QString>

#include <utility>

namespace kestrine {

class RunFile {
public:
    RunFile() = default;
    ~RunFile();
    RunFile(const RunFile&) = delete;
    RunFile& operator=(const RunFile&) = delete;
    void swap(RunFile& other) noexcept
    {
        std::swap(fd_, other.fd_);
        std::swap(end_, other.end_);
        std::swap(path_, other.path_);
    }

    // O_NOFOLLOW is added; a file that is not a regular file is refused with
    // ELOOP (a link) or EISDIR/EINVAL (anything else). Gives 0 or the errno.
    int open(const QString& path, int flags);
    bool isOpen() const { return fd_ >= 0; }
    int close(); // 0 or the errno
    const QString& path() const { return path_; }

    // 0 or the errno; a write is never short without an error.
    int writeAt(qint64 offset, const QByteArray& bytes);
    int append(const QByteArray& bytes); // at the end kept by the object
    int readAll(QByteArray& bytes, qint64 limit = -1);
    int truncate(qint64 length);
    int sync(); // the data (fdatasync)
    qint64 size() const; // -1 on failure
    int fd() const { return fd_; }
    qint64 end() const { return end_; }
    void setEnd(qint64 end) { end_ = end; }

private:
    int fd_ = -1;
    qint64 end_ = 0;
    QString path_;
};

// The system's reason, and the advice that fits it: room on the disk for a
// full disk or quota, the folder's rights for a permission or read-only
// error, the link for a link.
QString SystemReason(int error);
QString AdviceFor(int error);

// A stand-in for a failing disk in tests: called before every write of a run
// file with its path; a non-zero errno makes the write fail with it.
using WriteFaultHook = int (*)(const QString& path);
void SetWriteFaultHook(WriteFaultHook hook);

// Forces the folder's entries (renames, new and deleted files) to disk.
int SyncFolder(const QString& folder);

} // namespace kestrine
