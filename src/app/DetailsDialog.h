#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kestrine {

// A message with a list under it (one item a line) that the user can read,
// copy and save as a text file.
class DetailsDialog : public QDialog {
    Q_OBJECT
public:
    DetailsDialog(QWidget* owner, const QString& title, const QString& text, const QString& details);

    // Writes the list as UTF-8 text (LF line ends); false with the reason in error.
    bool saveTo(const QString& path, QString* error) const;

    QLabel* textLabel() const { return text_; }
    QPlainTextEdit* detailsBox() const { return details_; }
    QPushButton* saveButton() const { return save_; }

private:
    void askWhereToSave();

    QLabel* text_;
    QPlainTextEdit* details_;
    QPushButton* save_;
};

} // namespace kestrine
