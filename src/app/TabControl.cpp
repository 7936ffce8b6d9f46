/*
 * Pairs a tab bar with a list of frames by position: tab i stands for frames_[i], so both must
 * grow together and in the same order. A click on the bar, setTab and the keyboard shortcuts all
 * end in showFrame, which leaves just the frame at the current index visible. The shortcuts go
 * through switchTo, which also moves the keyboard focus; setTab leaves the focus alone.
 */
#include "app/TabControl.h"

#include <QResizeEvent>
#include <QShortcut>

namespace kestrine {

TabControl::TabControl(QWidget* parent) : QWidget(parent), tabs_(new QTabBar(this)), pane_(new QFrame(this))
{
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    pane_->setFrameShape(QFrame::StyledPanel);
    pane_->setFrameShadow(QFrame::Raised);
    pane_->lower();
    connect(tabs_, &QTabBar::currentChanged, this, &TabControl::showFrame);

    // Ctrl+Tab and Ctrl+Page Down go to the next tab, with Shift or Page Up to the
    // previous one, wherever the focus is in the window.
    const auto step = [this](int by) {
        // Adding count() keeps the sum from going negative: with 4 tabs, a step back from tab 0
        // gives (0 - 1 + 4) % 4 = 3. Without tabs the modulo would divide by zero.
        if (count() > 0)
            switchTo((tab() + by + count()) % count());
    };
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [step] { step(1); });
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                     QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [step] { step(-1); });
}

void TabControl::switchTo(int index)
{
    setTab(index);
    // The focus follows to the first control of the tab in front.
    QWidget* frame = frames_.value(index);
    if (!frame)
        return;
    // The focus chain runs through the whole window in a ring, so widgets outside this frame are
    // skipped and the walk ends when it is back at the frame. The tab must already be in front,
    // because controls in a hidden frame fail the isVisible test.
    for (QWidget* next = frame->nextInFocusChain(); next && next != frame; next = next->nextInFocusChain()) {
        if (!frame->isAncestorOf(next))
            continue;
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    tabs_->setFocus(Qt::TabFocusReason);
}

void TabControl::addTab(const QString& caption, QWidget* frame)
{
    frame->setParent(this);
    // The frame goes into the list before its tab exists, since the first tab becomes current at
    // once and the signal makes showFrame look it up.
    frames_.append(frame);
    frame->setVisible(false);
    tabs_->addTab(caption);
    showFrame(tabs_->currentIndex());
}

void TabControl::setTab(int index)
{
    tabs_->setCurrentIndex(index);
    // The bar signals only a changed index, so this call covers setting the tab that is already
    // current.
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
    // The pane starts one pixel up, under the bar's lower edge, and is one pixel taller to make up
    // for it: with a bar of 30 in a height of 400 it runs from 29 to 400.
    pane_->setGeometry(0, barHeight - 1, event->size().width(), event->size().height() - barHeight + 1);
    QWidget::resizeEvent(event);
}

} // namespace kestrine
