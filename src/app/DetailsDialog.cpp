/*
 * Shows a message above a read-only list and writes that list to a file the user picks. The
 * constructor wires Close to reject and the save button to askWhereToSave, which gets a path and
 * hands it to saveTo. saveTo touches the disk but shows nothing, so it also works without a file
 * dialog. The text box holds the one copy of the list, and saving reads it back from there.
 */
#include "app/DetailsDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace kestrine {

DetailsDialog::DetailsDialog(QWidget* owner, const QString& title, const QString& text, const QString& details)
    : QDialog(owner), text_(new QLabel(text, this)), details_(new QPlainTextEdit(details, this))
{
    setWindowTitle(title);
    text_->setWordWrap(true);
    // Plain text keeps a message with "<" or "&" in it, such as a file name, from being read as
    // markup.
    text_->setTextFormat(Qt::PlainText);
    details_->setReadOnly(true);
    details_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A button with ActionRole neither accepts nor rejects, so the dialog stays open after saving.
    save_ = buttons->addButton(tr("&Save List\u2026"), QDialogButtonBox::ActionRole);
    save_->setToolTip(tr("Save the list as a text file"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &DetailsDialog::askWhereToSave);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(details_, 1);
    layout->addWidget(buttons);
    resize(720, 420);
}

bool DetailsDialog::saveTo(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces the target only at commit(), so a failed
    // save leaves an earlier file at this path as it was.
    QSaveFile file(path);
    QByteArray bytes = details_->toPlainText().toUtf8();
    // An empty list is saved as a single line end.
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

void DetailsDialog::askWhereToSave()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save the list"), QDir::homePath(),
                                                      tr("Text files (*.txt);;All files (*)"));
    // An empty path means that the user cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error)) {
        QMessageBox::warning(this, windowTitle(),
                             tr("The list could not be saved to \"%1\": %2. Choose another place and try again.")
                                 .arg(QDir::toNativeSeparators(path), error));
    }
}

} // namespace kestrine
