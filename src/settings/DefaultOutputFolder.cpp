#include "settings/DefaultOutputFolder.h"

#include "settings/mGeneral.h"
#include "settings/SystemInstall.h"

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

} // namespace

QString DefaultOutputFolder(const QString& programFolder, const QStringList& systemPrefixes)
{
    const QString beside = NormalizeFolder(programFolder + QStringLiteral("data"));
    if (!IsSystemInstall(programFolder, systemPrefixes) && FolderTakesFiles(beside))
        return beside;
    return NormalizeFolder(UserDataFolder() + QStringLiteral("data"));
}

} // namespace kestrine
