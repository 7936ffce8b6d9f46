#include "harvest/files/HarvestFolderLock.h"
#include "harvest/files/CountryFiles.h"
#include "harvest/files/CountryOutput.h"
#include "harvest/files/PartFiles.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QLockFile>
#include <QSysInfo>

namespace kestrine {

namespace {

QString HolderText(const QLockFile& lock)
{
    qint64 pid = 0;
    QString host;
    QString program;
    if (!lock.getLockInfo(&pid, &host, &program))
        return QStringLiteral("another program");
    QString text = QStringLiteral("%1 (process %2").arg(program.isEmpty() ? QStringLiteral("a program") : program)
                       .arg(pid);
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        text += QStringLiteral(" on %1").arg(host);
    return text + u')';
}

} // namespace

// QLockFile keeps the lock with flock() besides the process id in the file:
// the lock of a live process is never taken over, and that of a dead one is
// removed at the next attempt.
struct HarvestFolderLock::Impl {
    explicit Impl(const QString& path) : lock(path) {}
    QLockFile lock;
};

HarvestFolderLock::HarvestFolderLock(const QString& folder)
    : d(std::make_unique<Impl>(FolderWithSeparator(folder) + QStringLiteral(".kestrine.lock")))
{
    const QString shownFolder = QDir::toNativeSeparators(folder);
    if (!d->lock.tryLock(0)) {
        if (d->lock.error() == QLockFile::LockFailedError) {
            throw AppError(kFolderInUse, kPartFileSource,
                           QStringLiteral("The output folder \"%1\" is in use by another harvest: %2. Wait "
                                          "until that harvest ends, or choose another output folder.")
                               .arg(shownFolder, HolderText(d->lock)));
        }
        throw AppError(kFolderLockFailed, kPartFileSource,
                       QStringLiteral("Cannot lock the output folder \"%1\" for the harvest. Check that the "
                                      "folder exists and allows changes.")
                           .arg(shownFolder));
    }
    // The lock is ours: nobody else is moving files here now.
    HarvestJournal journal(folder);
    FinishInterruptedCommits(journal, folder);
}

HarvestFolderLock::~HarvestFolderLock() = default; // QLockFile unlocks

} // namespace kestrine
