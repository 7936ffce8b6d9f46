#include "settings/DefaultOutputFolder.h"

#include "settings/mGeneral.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace kestrine {

namespace {

// Tries what the harvest will do there: make the folder when it is missing and create a
// file in it. Permission bits alone would not tell (a read-only mount, a file in the way).
bool FolderTakesFiles(const QString& folder)
{
    const bool existed = QFileInfo(folder).isDir();
    if (!existed && !QDir().mkdir(folder))
        return false;
    bool writable = false;
    {
        QTemporaryFile probe(folder + QStringLiteral("/.kestrine-probe-XXXXXX"));
        writable = probe.open();
    }
    if (!existed)
        QDir().rmdir(folder);
    return writable;
}

QString UserDataFolder()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!data.isEmpty() && !QDir::isRelativePath(data))
        return data;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

} // namespace

QString DefaultOutputFolder(const QString& programFolder)
{
    const QString beside = NormalizeFolder(programFolder + QStringLiteral("data"));
    if (FolderTakesFiles(beside))
        return beside;
    return NormalizeFolder(UserDataFolder() + QStringLiteral("/Kestrine/data"));
}

} // namespace kestrine
