#include "app/OutputFolderCheck.h"

#include <QDir>
#include <QFileInfo>

namespace kestrine {

namespace {

const QString kWhatToDo = QStringLiteral("Choose another output folder on the Settings tab and press Save Changes.");

QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace

QString OutputFolderProblem(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return QStringLiteral("No output folder is set. ") + kWhatToDo;
    const QFileInfo wanted(QDir::cleanPath(folder));
    if (wanted.exists() && !wanted.isDir()) {
        return QStringLiteral("The output folder \"%1\" is a file, not a folder, so the harvest cannot write its "
                              "country files there. Rename or move that file, or choose another output folder on "
                              "the Settings tab and press Save Changes.")
            .arg(Shown(folder));
    }
    // The nearest part of the path that exists decides whether the rest can be made.
    QFileInfo existing = wanted;
    while (!existing.exists() && !existing.isRoot() && existing.absoluteFilePath() != existing.absolutePath())
        existing = QFileInfo(existing.absolutePath());
    if (!existing.exists())
        return {};
    if (!existing.isDir()) {
        return QStringLiteral("The output folder \"%1\" cannot be made because \"%2\" is a file, not a folder. ")
                   .arg(Shown(folder), Shown(existing.absoluteFilePath()))
            + kWhatToDo;
    }
    if (!existing.isWritable()) {
        return QStringLiteral("The output folder \"%1\" cannot be written to: \"%2\" does not allow changes. Allow "
                              "changes there, or choose another output folder on the Settings tab and press Save "
                              "Changes.")
            .arg(Shown(folder), Shown(existing.absoluteFilePath()));
    }
    return {};
}

} // namespace kestrine
