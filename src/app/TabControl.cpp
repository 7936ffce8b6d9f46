#include "app/TabControl.h"

#include <QResizeEvent>

namespace kestrine {

TabControl::TabControl(QWidget* parent) : QWidget(parent), tabs_(new QTabBar(this)), pane_(new QFrame(this))
{
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    pane_->setFrameShape(QFrame::StyledPanel);
    pane_->setFrameShadow(QFrame::Raised);
    pane_->lower();
    connect(tabs_, &QTabBar::currentChanged, this, &TabControl::showFrame);
}

void TabControl::addTab(const QString& caption, QWidget* frame)
{
    frame->setParent(this);
    frames_.append(frame);
    frame->setVisible(false);
    tabs_->addTab(caption);
    showFrame(tabs_->currentIndex());
}

void TabControl::setTab(int index)
{
    tabs_->setCurrentIndex(index);
    showFrame(index);
}

void TabControl::showFrame(int index)
{
    for (int i = 0; i < frames_.size(); ++i)
        frames_[i]->setVisible(i == index);
    if (QWidget* front = frames_.value(index))
        front->raise();
}

void TabControl::resizeEvent(QResizeEvent* event)
{
    const int barHeight = tabs_->sizeHint().height();
    tabs_->setGeometry(0, 0, event->size().width(), barHeight);
    pane_->setGeometry(0, barHeight - 1, event->size().width(), event->size().height() - barHeight + 1);
    QWidget::resizeEvent(event);
}

} // namespace kestrine
