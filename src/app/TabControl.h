#pragma once

#include <QFrame>
#include <QList>
#include <QTabBar>

namespace kestrine {

// The tab control SSTab1: a row of tabs over one pane. Each tab owns one frame
// that is placed at its designed position inside the control (not inside a page
// that a layout would place), so every control keeps its designed coordinates.
class TabControl : public QWidget {
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent);

    // Adds a tab whose content is the given frame; the control takes the frame.
    void addTab(const QString& caption, QWidget* frame);
    void setTab(int index);        // brings that tab's frame to the front
    // The same from the keyboard: the focus moves to the tab's first control.
    void switchTo(int index);
    int tab() const { return tabs_->currentIndex(); }
    int count() const { return tabs_->count(); }
    QWidget* frame(int index) const { return frames_.value(index); }
    QTabBar* tabBar() const { return tabs_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFrame(int index);

    QTabBar* tabs_;
    QFrame* pane_;
    QList<QWidget*> frames_;
};

} // namespace kestrine
