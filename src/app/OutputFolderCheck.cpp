/*
 * Finds out whether a folder can take files and says in words why not; an empty string means no
 * problem. OutputFolderProblem only looks: it climbs from the wanted path to the nearest part that
 * exists and judges that. OutputFolderTryProblem runs this first, then makes the missing folders,
 * writes a probe file and takes everything away again.
 */
#include "app/OutputFolderCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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
    // With only /data present, /data/a/b climbs to /data/a and then stops at /data. The last test
    // ends the loop at a path that is its own parent.
    while (!existing.exists() && !existing.isRoot() && existing.absoluteFilePath() != existing.absolutePath())
        existing = QFileInfo(existing.absolutePath());
    // Nothing on the path exists, so there is nothing to judge and no problem is reported.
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

QString OutputFolderNotMadeText(const QString& folder, const QString& reason)
{
    // One sentence; the reason's words are held together so that it never breaks inside.
    QString held = reason;
    held.replace(u' ', QChar::Nbsp);
    return QStringLiteral("The output folder \"%1\" could not be created (%2). ")
               .arg(QDir::toNativeSeparators(folder), held)
        + kWhatToDo;
}

QString OutputFolderTryProblem(const QString& folder)
{
    if (QString problem = OutputFolderProblem(folder); !problem.isEmpty())
        return problem;
    // The folders that are missing, nearest to the root first.
    QStringList missing;
    // Prepending puts parents before children, as mkdir needs them: for /data/a/b with only /data
    // present the list is /data/a, /data/a/b.
    for (QFileInfo step(QDir::cleanPath(folder)); !step.exists() && !step.isRoot();
         step = QFileInfo(step.absolutePath())) {
        missing.prepend(step.absoluteFilePath());
        if (step.absoluteFilePath() == step.absolutePath())
            break;
    }
    // Removes the first "made" entries, deepest first, because rmdir takes only empty folders. A
    // folder that has meanwhile received something else therefore stays.
    const auto removeMade = [&missing](qsizetype made) {
        for (qsizetype i = made - 1; i >= 0; --i)
            QDir().rmdir(missing[i]);
    };
    for (qsizetype i = 0; i < missing.size(); ++i) {
        if (::mkdir(QFile::encodeName(missing[i]).constData(), 0777) != 0) {
            // errno must be read before removeMade, whose own calls can overwrite it.
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            // Entry i is the one that failed, so just the i folders before it were made here.
            removeMade(i);
            return OutputFolderNotMadeText(folder, reason);
        }
    }
    QString problem;
    {
        // The inner block ends the probe's life, which deletes the file, before removeMade runs;
        // with the file still there the new folder could not be removed.
        QTemporaryFile probe(QDir::cleanPath(folder) + QStringLiteral("/.kestrine-probe-XXXXXX"));
        // flush() pushes the byte out of Qt's buffer, so that a write error shows up here and not
        // unseen at closing.
        if (!probe.open() || probe.write("x", 1) != 1 || !probe.flush()) {
            problem = QStringLiteral("The output folder \"%1\" cannot be written to (%2). ")
                          .arg(Shown(folder), probe.errorString())
                + kWhatToDo;
        }
    }
    // Runs whether or not the probe failed, so both outcomes clean up.
    removeMade(missing.size());
    return problem;
}

} // namespace kestrine
