/*
 * Names a country's output and backup files, moves the old output aside and writes the new one
 * line by line. RotateBackup has to run before OutputFile::open on the same path, because open
 * cuts an existing file to nothing. OutputFile then encodes and writes each line, and close()
 * flushes what is left. Failures become AppError, with the system's reason taken from errno where
 * the file is opened, written or flushed.
 */
#include "harvest/CountryFiles.h"

#include "platform/core/AppError.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace kestrine {

namespace {
const QString kSource = QStringLiteral("kestrine.harvest");
enum ErrorNumber { kBackupFailed = 1001, kOpenFailed = 1002, kWriteFailed = 1003 };

// The system's own reason for a failed call (errno as the call left it), e.g. "No
// space left on device"; QFile's text only when the system gave none.
QString SystemReason(int error, const QFile& file)
{
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.errorString();
}

// Takes the saved error number, since building the message can change errno.
AppError WriteFailure(int error, const QFile& file)
{
    return AppError(kWriteFailed, kSource,
                    QStringLiteral("Cannot write to \"%1\": %2. Make room on the disk or choose "
                                   "another output folder.")
                        .arg(QDir::toNativeSeparators(file.fileName()), SystemReason(error, file)));
}
} // namespace

bool IsPlainFileNameCode(const QString& countryCode)
{
    if (countryCode.isEmpty() || countryCode == u"." || countryCode == u"..")
        return false;
    for (const QChar c : countryCode) {
        if (c == u'/' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString FolderWithSeparator(const QString& folder)
{
    // Empty stays empty, so code FR gives the relative path FR.txt and not /FR.txt in the root; a
    // folder "out" gives out/FR.txt.
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

QString CountryFilePath(const QString& folder, const QString& countryCode)
{
    return FolderWithSeparator(folder) + countryCode + QStringLiteral(".txt");
}

QString BackupFilePath(const QString& folder, const QString& countryCode)
{
    return CountryFilePath(folder, countryCode) + QStringLiteral(".bak");
}

void RotateBackup(const QString& folder, const QString& countryCode)
{
    const QString current = CountryFilePath(folder, countryCode);
    const QString backup = BackupFilePath(folder, countryCode);
    // QFile::rename does not overwrite, so the old backup has to go first.
    if (QFile::exists(backup) && !QFile::remove(backup)) {
        throw AppError(kBackupFailed, kSource,
                       QStringLiteral("Cannot delete the old backup \"%1\". Check that the file is "
                                      "not read-only and that the folder allows changes.")
                           .arg(QDir::toNativeSeparators(backup)));
    }
    if (QFile::exists(current) && !QFile::rename(current, backup)) {
        throw AppError(kBackupFailed, kSource,
                       QStringLiteral("Cannot move \"%1\" aside as its backup \"%2\". Check that "
                                      "the folder allows changes.")
                           .arg(QDir::toNativeSeparators(current), QDir::toNativeSeparators(backup)));
    }
}

OutputFile::~OutputFile()
{
    // Errors are lost here, as a destructor should not throw; call close() first to learn whether
    // the last lines were written.
    file_.close();
}

void OutputFile::open(const QString& path)
{
    // The name can be set only on a closed file, so one still open is closed first.
    file_.close();
    file_.setFileName(path);
    // Cleared so that SystemReason cannot report a value left by an earlier call.
    errno = 0;
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const int error = errno;
        throw AppError(kOpenFailed, kSource,
                       QStringLiteral("Cannot create the output file \"%1\": %2. Check the output "
                                      "folder in the settings.")
                           .arg(QDir::toNativeSeparators(path), SystemReason(error, file_)));
    }
}

void OutputFile::writeLine(const QString& line)
{
    QByteArray bytes = encoder_.encode(line);
    bytes.append("\r\n", 2);
    errno = 0;
    // QFile buffers, so a full disk may show only in a later write or in close().
    if (file_.write(bytes) != bytes.size())
        throw WriteFailure(errno, file_);
}

void OutputFile::close()
{
    if (!file_.isOpen())
        return;
    errno = 0;
    const bool flushed = file_.flush();
    const int error = errno;
    if (!flushed) {
        // Built before file_.close(), which clears the file's error text.
        const AppError failure = WriteFailure(error, file_);
        file_.close();
        throw failure;
    }
    file_.close();
}

bool OutputFile::takeReplacedCharacters()
{
    const bool replaced = encoder_.replacedAny();
    encoder_ = LocaleEncoder();
    return replaced;
}

} // namespace kestrine
