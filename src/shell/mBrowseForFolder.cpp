#include "shell/mBrowseForFolder.h"

#include <QDir>
#include <QFileDialog>

namespace kestrine {

namespace {
FolderDialogRunner g_runner = nullptr;
} // namespace

QString NameOnlyIconProvider::type(const QFileInfo& info) const
{
    // The stock provider asks the MIME database, which reads a file's first bytes:
    // on /proc (kmsg) that read never returns.
    if (info.isDir())
        return QStringLiteral("Folder");
    return info.suffix().isEmpty() ? QStringLiteral("File") : info.suffix().toUpper() + QStringLiteral(" File");
}

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const
{
    return QFileIconProvider::icon(info.isDir() ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
}

void SetFolderDialogRunner(FolderDialogRunner runner)
{
    g_runner = runner;
}

QString BrowseForFolder(const QString& title, const QString& initialFolder, int root,
                        bool showEditBox, bool includeFiles, QWidget* owner)
{
    Q_UNUSED(root); // one file system root here; no drive list to start from

    // Qt's own dialog: its path box is editable, and it behaves the same on every desktop.
    // The picker reads names and kinds only, never file contents: no type sniffing by
    // the icon provider, no symbolic links resolved, and no history of earlier folders
    // (a folder such as /proc would otherwise come back with every later picker).
    NameOnlyIconProvider icons; // outlives the dialog that uses it
    QFileDialog dialog(owner, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    dialog.setIconProvider(&icons);
    dialog.setHistory({});
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, !includeFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::FileName, showEditBox ? QObject::tr("Folder:") : QString());
    dialog.setLabelText(QFileDialog::Accept, QObject::tr("Select"));
    if (!initialFolder.isEmpty()) {
        // Open in the initial folder's parent with the folder itself selected, so that
        // confirming at once returns it.
        const QDir initial(initialFolder);
        const QString absolute = initial.absolutePath();
        QDir parent(absolute);
        if (parent.cdUp() && absolute != parent.absolutePath()) {
            dialog.setDirectory(parent);
            dialog.selectFile(absolute);
        } else {
            dialog.setDirectory(absolute);
        }
    }

    const int answer = g_runner ? g_runner(dialog) : dialog.exec();
    if (answer != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return QString();
    QString path = QDir::cleanPath(chosen.first());
    return path; // cleanPath keeps "/" for the root and drops any other trailing "/"
}

} // namespace kestrine
