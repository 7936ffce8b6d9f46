/*
 * Judges by path text alone whether a program is installed system-wide, and names the user's
 * folder for its data.
 */
#include "settings/SystemInstall.h"

#include <QDir>

namespace kestrine {

QStringList SystemPrefixes()
{
    return {QStringLiteral("/usr/"), QStringLiteral("/opt/")};
}

bool IsSystemInstall(const QString& programFolder, const QStringList& systemPrefixes)
{
    // The added "/" ends the match at a folder boundary: "/optional/x" is not below "/opt/", but
    // "/opt" itself counts.
    const QString folder = QDir::cleanPath(programFolder) + u'/';
    for (const QString& prefix : systemPrefixes)
        if (folder.startsWith(QDir::cleanPath(prefix) + u'/'))
            return true;
    return false;
}

QString UserDataFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QStringLiteral("/Kestrine/");
}

} // namespace kestrine
