#include "harvest/files/PartFiles.h"

#include "harvest/files/CountryFiles.h"
#include "harvest/files/CountryOutput.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrine {

const QString kPartFileSource = QStringLiteral("kestrine.harvest");

namespace {

FolderStepHook g_stepHook = nullptr;

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void ThrowWriteFailed(const QString& path, const QString& reason)
{
    throw AppError(kPartWriteFailed, kPartFileSource,
                   QStringLiteral("Cannot write \"%1\": %2. Make room on the disk or choose another "
                                  "output folder, then continue the harvest.")
                       .arg(Native(path), reason));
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

void ReplaceFile(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int error = errno;
        throw AppError(kFileMoveFailed, kPartFileSource,
                       QStringLiteral("Cannot move \"%1\" to \"%2\": %3. Check that the output folder "
                                      "allows changes, then run the harvest again.")
                           .arg(Native(from), Native(to), SystemReason(error)));
    }
    FolderStepDone();
}

void RemoveFileIfPresent(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return;
        throw AppError(kFileMoveFailed, kPartFileSource,
                       QStringLiteral("Cannot delete \"%1\": %2. Check that the output folder allows "
                                      "changes, then run the harvest again.")
                           .arg(Native(path), SystemReason(error)));
    }
    FolderStepDone();
}

int ReadWholeFile(const QString& path, QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    bytes.clear();
    char chunk[16384];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        bytes.append(chunk, n);
    }
    ::close(fd);
    return error;
}

void SyncToDisk(QFile& file)
{
    if (::fsync(file.handle()) != 0)
        ThrowWriteFailed(file.fileName(), SystemReason(errno));
}

void CopyFileDurably(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        throw AppError(kPartOpenFailed, kPartFileSource,
                       QStringLiteral("Cannot read \"%1\": %2. Check that the output folder allows "
                                      "reading, then run the harvest again.")
                           .arg(Native(from), source.errorString()));
    }
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        ThrowWriteFailed(to, target.errorString());
    constexpr qint64 kChunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            ThrowWriteFailed(to, source.errorString());
        if (target.write(chunk) != chunk.size())
            ThrowWriteFailed(to, target.errorString());
    }
    SyncToDisk(target);
    target.close();
    FolderStepDone();
}

void WriteFileDurably(const QString& to, const QByteArray& bytes)
{
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        ThrowWriteFailed(to, target.errorString());
    if (target.write(bytes) != bytes.size())
        ThrowWriteFailed(to, target.errorString());
    SyncToDisk(target);
    target.close();
    FolderStepDone();
}

void MovePartIntoPlace(const QString& folder, const QString& countryCode, bool currentIsPartial)
{
    const QString part = PartFilePath(folder, countryCode);
    if (!QFile::exists(part))
        return; // moved before a kill
    const QString current = CountryFilePath(folder, countryCode);
    // Without a current file the backup stays: it may be the only complete harvest left.
    if (!currentIsPartial && QFile::exists(current)) {
        RemoveFileIfPresent(BackupFilePath(folder, countryCode));
        ReplaceFile(current, BackupFilePath(folder, countryCode));
    }
    ReplaceFile(part, current);
}

void FinishInterruptedCommit(HarvestJournal& journal, const QString& folder, const QString& countryCode)
{
    if (!journal.interruptedCommits().contains(countryCode))
        return;
    MovePartIntoPlace(folder, countryCode, journal.currentFileIsPartial(countryCode));
    journal.finishCommit(countryCode);
}

void FinishInterruptedCommits(HarvestJournal& journal, const QString& folder)
{
    for (const QString& code : journal.interruptedCommits()) {
        MovePartIntoPlace(folder, code, journal.currentFileIsPartial(code));
        journal.finishCommit(code);
    }
}

void SetFolderStepHook(FolderStepHook hook)
{
    g_stepHook = hook;
}

void FolderStepDone()
{
    if (g_stepHook)
        g_stepHook();
}

} // namespace kestrine
