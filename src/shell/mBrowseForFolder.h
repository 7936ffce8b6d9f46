#pragma once

#include <QFileIconProvider>
#include <QString>

class QFileDialog;
class QWidget;

namespace kestrine {

// Special-folder number of the computer's drives; on this platform the picker's
// root is the file system root whatever the number.
constexpr int CSIDL_DRIVES = 17;

// Shows the modal folder picker, preselecting initialFolder when it is not empty.
// Returns the chosen folder without a trailing separator (except for the root "/"),
// or "" when the user cancelled.
QString BrowseForFolder(const QString& title, const QString& initialFolder, int root,
                        bool showEditBox, bool includeFiles, QWidget* owner);

// What the folder picker shows for an entry, from its name and kind alone: the
// stock provider reads file contents to find a type, which can block for ever on
// special files (/proc/kmsg).
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QString type(const QFileInfo& info) const override;
    QIcon icon(const QFileInfo& info) const override;
};

// Test hook: when set, BrowseForFolder hands the prepared dialog to this function
// instead of running it modally; the function answers it (accept or reject).
using FolderDialogRunner = int (*)(QFileDialog& dialog);
void SetFolderDialogRunner(FolderDialogRunner runner);

} // namespace kestrine
