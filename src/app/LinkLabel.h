#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace kestrine {

// A label that reacts to a click, for the insertion labels and the About links.
// It never takes the focus, so clicking it leaves the focus where it was.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit clicked();
        QLabel::mouseReleaseEvent(event);
    }
};

} // namespace kestrine
