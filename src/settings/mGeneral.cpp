#include "settings/mGeneral.h"

#include "platform/core/AppError.h"
#include "platform/core/TrimSpaces.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kestrine {

namespace {

constexpr QChar Separator = u'/';

QString WithTrailingSeparator(QString folder)
{
    if (!folder.endsWith(Separator))
        folder += Separator;
    return folder;
}

[[noreturn]] void RaiseFileSystemError(int number)
{
    throw AppError(number, QStringLiteral("mGeneral"), QString::fromLocal8Bit(std::strerror(number)));
}

// An entry of any kind (folder, file, ...) at the path. Symbolic links count by
// their target, so a link to a folder is a folder.
bool EntryExists(const QByteArray& path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0;
}

void CreateFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0777) != 0)
        RaiseFileSystemError(errno);
}

} // namespace

QString AppFolder()
{
    QString folder;
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    else
        folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path();
    return WithTrailingSeparator(folder);
}

QString NormalizeFolder(const QString& folder)
{
    QString text = folder;
    const qsizetype open = text.indexOf(u'[');
    const qsizetype close = text.indexOf(u']');
    // A "]" before the first "[" opens no bracketed part: the text keeps both.
    if (open >= 0 && close > open)
        text = text.left(open) + text.mid(close + 1);
    return WithTrailingSeparator(TrimSpaces(text));
}

void MakeFolderTree(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (EntryExists(bytes))
        return;

    // Walk the path one component at a time; the root of an absolute path is done
    // from the start. Doubled separators give empty components, whose candidate is
    // the folder of the step before and exists already.
    qsizetype start = bytes.startsWith('/') ? 1 : 0;
    QByteArray done = bytes.left(start);
    do {
        qsizetype end = bytes.indexOf('/', start);
        if (end < 0)
            end = bytes.size();
        const QByteArray candidate = done + bytes.mid(start, end - start);
        start = end + 1;
        if (!EntryExists(candidate))
            CreateFolder(candidate);
        done = bytes.left(start);
    } while (done != bytes);
}

} // namespace kestrine
