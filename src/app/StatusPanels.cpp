#include "app/StatusPanels.h"

#include "app/Twips.h"

#include <QResizeEvent>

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
    if (QLabel* label = panels_.value(panel - 1))
        label->setText(text);
}

QString StatusPanels::panelText(int panel) const
{
    const QLabel* label = panels_.value(panel - 1);
    return label ? label->text() : QString();
}

void StatusPanels::resizeEvent(QResizeEvent* event)
{
    const int top = TwipsToPixelsY(30);
    const int height = event->size().height() - top - TwipsToPixelsY(15);
    double left = 15;
    for (int i = 0; i < PanelCount; ++i) {
        const int x = TwipsToPixelsX(left);
        const int right = TwipsToPixelsX(left + PanelTwips[i]);
        panels_[i]->setGeometry(x, top, right - x, height);
        left += PanelTwips[i] + PanelGapTwips;
    }
    QWidget::resizeEvent(event);
}

} // namespace kestrine
