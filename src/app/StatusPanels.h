#pragma once

#include <QLabel>
#include <QList>
#include <QWidget>

namespace kestrine {

// The status bar docked at the window's bottom edge: seven text panels,
// numbered from 1 at the left, at least as wide as designed.
class StatusPanels : public QWidget {
    Q_OBJECT
public:
    static constexpr int PanelCount = 7;

    explicit StatusPanels(QWidget* parent);

    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    QLabel* panel(int panel) const { return panels_.value(panel - 1); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    QList<QLabel*> panels_;
};

} // namespace kestrine
