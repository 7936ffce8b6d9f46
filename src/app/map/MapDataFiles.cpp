/*
 * Builds the ordered list of folders that may hold the map's data, finds the first that has a
 * given file, and words the message for when none does. An earlier folder wins, so the order in
 * the list is the order of preference.
 */
#include "app/map/MapDataFiles.h"

#include "settings/InstallAdvice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kestrine {

QStringList MapDataFolders()
{
    const QString program = QCoreApplication::applicationDirPath();
    QStringList folders{program + QStringLiteral("/data")};
#ifdef KESTRINE_INSTALLED_DATA_DIR
    // cleanPath folds any "..", so "/usr/bin/../share" becomes "/usr/share" and equal folders
    // compare equal below.
    folders.append(QDir::cleanPath(program + QStringLiteral("/" KESTRINE_INSTALLED_DATA_DIR)));
#endif
#ifdef KESTRINE_SOURCE_DATA_DIR
    folders.append(QStringLiteral(KESTRINE_SOURCE_DATA_DIR));
#endif
    folders.removeDuplicates();
    return folders;
}

QString FindMapDataFile(const QStringList& folders, const QString& fileName)
{
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString MissingOutlinesText(const QStringList& folders)
{
    // One arg() call fills every place in a single pass, so a "%1" inside a folder's name stays as
    // it is.
    return QStringLiteral("No country outlines: %1 was not found in %2.\n"
                          "To get them, %4; or run npm pack world-atlas@2.0.2\n"
                          "and put the package's %1 and %3 into one of those folders.")
        .arg(QLatin1String(kDetailedOutlinesFile), folders.join(QStringLiteral(", ")),
             QLatin1String(kCoarseOutlinesFile), InstallAdvice(QStringLiteral("kestrine-data")));
}

} // namespace kestrine
