/*
 * Wraps one file descriptor and the end offset at which the next append goes. open must succeed
 * before the reads and writes, which use the descriptor unchecked; closing happens on reopening or
 * destruction at the latest. Failures come back as errno values, which SystemReason and AdviceFor
 * turn into text for the user. SyncFolder is separate, because syncing a file's data does not by
 * itself make its folder entry durable.
 */
#include "harvest/files/RunFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrine {

namespace {

WriteFaultHook g_writeFault = nullptr;

} // namespace

RunFile::~RunFile()
{
    close();
}

int RunFile::open(const QString& path, int flags)
{
    close();
    path_ = path;
    // The mode counts only when the flags create the file, and the umask narrows it.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return error;
    }
    fd_ = fd;
    // Appending goes on after what the file already holds.
    end_ = st.st_size;
    return 0;
}

int RunFile::close()
{
    if (fd_ < 0)
        return 0;
    const int result = ::close(fd_);
    // Forgotten even when close fails: the number may already belong to another file, so a second
    // close could hit that one.
    fd_ = -1;
    return result == 0 ? 0 : errno;
}

int RunFile::writeAt(qint64 offset, const QByteArray& bytes)
{
    if (g_writeFault)
        if (const int error = g_writeFault(path_))
            return error;
    // pwrite may take only part of the bytes: if 4096 of 10000 are written, the next turn sends
    // the remaining 5904 at offset + 4096.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd_, bytes.constData() + done, size_t(bytes.size() - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // Without this, a write that makes no progress would loop forever.
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

int RunFile::append(const QByteArray& bytes)
{
    const int error = writeAt(end_, bytes);
    // The end moves only after the whole write, so an append following a failed one starts at the
    // same offset and overwrites any partial bytes.
    if (error == 0)
        end_ += bytes.size();
    return error;
}

int RunFile::readAll(QByteArray& bytes, qint64 limit)
{
    bytes.clear();
    char chunk[65536];
    for (qint64 offset = 0; limit < 0 || offset < limit;) {
        // With a limit of 100000, the reads ask for 65536 and then 34464 bytes; a negative limit
        // reads to the end of the file.
        const size_t want = limit < 0 ? sizeof chunk : size_t(std::min<qint64>(sizeof chunk, limit - offset));
        const ssize_t n = ::pread(fd_, chunk, want, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        bytes.append(chunk, n);
        offset += n;
    }
    return 0;
}

int RunFile::truncate(qint64 length)
{
    if (::ftruncate(fd_, length) != 0)
        return errno;
    end_ = length;
    return 0;
}

int RunFile::sync()
{
    return ::fdatasync(fd_) == 0 ? 0 : errno;
}

qint64 RunFile::size() const
{
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? qint64(st.st_size) : -1;
}

QString SystemReason(int error)
{
    if (error == ELOOP)
        return QStringLiteral("it is a symbolic link, and a harvest writes only regular files inside its output "
                              "folder");
    if (error == EISDIR || error == EINVAL)
        return QStringLiteral("it is not a regular file");
    return QString::fromLocal8Bit(std::strerror(error));
}

QString AdviceFor(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("Make room on the disk or choose another output folder, then continue the harvest.");
    case ELOOP:
    case EISDIR:
    case EINVAL:
        return QStringLiteral("Remove it or move it out of the output folder, then run the harvest again.");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("Check that the output folder allows changes (or choose another one), then run the "
                              "harvest again.");
    default:
        return QStringLiteral("Check the disk and the output folder, then continue the harvest.");
    }
}

void SetWriteFaultHook(WriteFaultHook hook)
{
    g_writeFault = hook;
}

int SyncFolder(const QString& folder)
{
    // An empty folder means the current one, since open fails on an empty path.
    const int fd = ::open(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace kestrine
