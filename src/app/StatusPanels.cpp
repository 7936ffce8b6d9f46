#include "app/StatusPanels.h"

#include "app/Twips.h"

#include <QResizeEvent>

#include <algorithm>

namespace kestrine {

namespace {
// Widths in twips, panel 1 first.
constexpr int PanelTwips[StatusPanels::PanelCount] = {2030, 3000, 1440, 1400, 1400, 1400, 2000};
constexpr int PanelGapTwips = 10;
} // namespace

StatusPanels::StatusPanels(QWidget* parent) : QWidget(parent)
{
    for (int i = 0; i < PanelCount; ++i) {
        auto* label = new QLabel(this);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setIndent(2);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setTextFormat(Qt::PlainText);
        panels_.append(label);
    }
}

void StatusPanels::setPanelText(int panel, const QString& text)
{
    if (QLabel* label = panels_.value(panel - 1)) {
        label->setText(text);
        layOut();
    }
}

QString StatusPanels::panelText(int panel) const
{
    const QLabel* label = panels_.value(panel - 1);
    return label ? label->text() : QString();
}

void StatusPanels::resizeEvent(QResizeEvent* event)
{
    layOut();
    QWidget::resizeEvent(event);
}

void StatusPanels::layOut()
{
    // The designed widths are the least widths. A panel whose text needs more
    // gets it, and panel 1 (the status, never a number) gives that width up, so
    // that the seven still fill the bar and no number is ever cut.
    const int top = TwipsToPixelsY(30);
    const int height = this->height() - top - TwipsToPixelsY(15);
    const int gap = TwipsToPixelsX(PanelGapTwips);
    const int start = TwipsToPixelsX(15);
    int designedTotal = 0;
    for (int i = 0; i < PanelCount; ++i)
        designedTotal += TwipsToPixelsX(PanelTwips[i]);
    const int available = std::max(width(), start + designedTotal + gap * (PanelCount - 1)) - start
        - gap * (PanelCount - 1);
    int widths[PanelCount];
    int others = 0;
    for (int i = 1; i < PanelCount; ++i) {
        widths[i] = std::max(TwipsToPixelsX(PanelTwips[i]), panels_[i]->sizeHint().width());
        others += widths[i];
    }
    widths[0] = std::max(0, std::min(TwipsToPixelsX(PanelTwips[0]), available - others));
    int x = start;
    for (int i = 0; i < PanelCount; ++i) {
        panels_[i]->setGeometry(x, top, widths[i], height);
        x += widths[i] + gap;
    }
}

} // namespace kestrine
