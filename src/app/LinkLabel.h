#pragma once

#include <QLabel>

namespace kestrine {

// A label that reacts to a click, for the insertion labels and the About links.
// A click leaves the focus where it was (the template keeps its caret); the Tab
// key reaches it, and Space or Enter then act as a click.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QWidget* parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrine
