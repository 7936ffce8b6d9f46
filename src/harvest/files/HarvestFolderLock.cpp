#include "harvest/files/HarvestFolderLock.h"
#include "harvest/files/CountryFiles.h"
#include "harvest/files/HarvestJournal.h"
#include "harvest/files/PartFiles.h"
#include "harvest/files/RunFile.h"
#include "platform/core/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrine {

namespace {

// The holder as it wrote itself into the lock file: process id, program, host.
QString HolderText(int fd)
{
    char bytes[1024];
    const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    const QStringList lines = QString::fromUtf8(bytes, n > 0 ? n : 0).split(u'\n');
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    if (!ok)
        return QStringLiteral("another program");
    const QString program = lines.value(1);
    const QString host = lines.value(2);
    QString text = QStringLiteral("%1 (process %2").arg(program.isEmpty() ? QStringLiteral("a program") : program)
                       .arg(pid);
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        text += QStringLiteral(" on %1").arg(host);
    return text + u')';
}

bool SameFile(int fd, const QString& path)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0
           && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

// The lock is flock() on the file: the kernel drops it with its process, so
// the lock of a dead process never blocks, whatever the file holds (even
// nothing, after a kill between creating and writing it), and that of a
// live one is never taken over. The holder writes its name in for messages.
struct HarvestFolderLock::Impl {
    QString path;
    int fd = -1;
    ~Impl()
    {
        if (fd >= 0) {
            ::unlink(QFile::encodeName(path).constData()); // still ours: removed before it is released
            ::close(fd);
        }
    }
};

HarvestFolderLock::HarvestFolderLock(const QString& folder) : d(std::make_unique<Impl>())
{
    d->path = FolderWithSeparator(folder) + QStringLiteral(".kestrine.lock");
    const QString shownFolder = QDir::toNativeSeparators(folder);
    auto cannotLock = [&](int error) {
        return AppError(kFolderLockFailed, kPartFileSource,
                        QStringLiteral("Cannot lock the output folder \"%1\" for the harvest (\"%2\": %3). Check "
                                       "that the folder exists and allows changes.")
                            .arg(shownFolder, QDir::toNativeSeparators(d->path), SystemReason(error)));
    };
    for (;;) {
        const int fd = ::open(QFile::encodeName(d->path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            throw cannotLock(errno);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const QString holder = HolderText(fd);
            ::close(fd);
            if (error != EWOULDBLOCK)
                throw cannotLock(error);
            throw AppError(kFolderInUse, kPartFileSource,
                           QStringLiteral("The output folder \"%1\" is in use by another harvest: %2. Wait "
                                          "until that harvest ends, or choose another output folder.")
                               .arg(shownFolder, holder));
        }
        // Its last holder may have removed the file between the open and the lock.
        if (SameFile(fd, d->path)) {
            d->fd = fd;
            break;
        }
        ::close(fd);
    }
    const QByteArray me = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                          + QCoreApplication::applicationName().toUtf8() + '\n'
                          + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(d->fd, 0) != 0 || ::pwrite(d->fd, me.constData(), size_t(me.size()), 0) != me.size())
        throw cannotLock(errno);
    // The lock is ours: nobody else is moving files here now.
    HarvestJournal journal(folder);
    FinishInterruptedCommits(journal, folder);
}

HarvestFolderLock::~HarvestFolderLock() = default;

} // namespace kestrine
