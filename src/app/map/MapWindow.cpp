/*
 * A separate top-level window with a town map, zoom and fit buttons, a colouring box and a line
 * saying which towns are shown. The town source and the map state come from outside, so what
 * changes there shows here as well. The colour box and the state follow each other through two
 * connections. open() restores the stored place the first time, and closing or hiding the window
 * stores it again.
 */
#include "app/map/MapWindow.h"

#include "app/ChoiceBox.h"
#include "app/SettingsAccess.h"
#include "app/map/MapState.h"
#include "app/map/MapTownSource.h"
#include "app/map/TownMap.h"
#include "platform/core/AppError.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace kestrine {

namespace {

const QString kGeometrySetting = QStringLiteral("MapWindowGeometry");

QPushButton* ToolButton(QWidget* parent, const QString& caption, const QString& tip)
{
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(tip);
    // A click leaves the keyboard focus where it was, such as on the map with its zoom keys; Tab
    // still reaches the button.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

MapWindow::MapWindow(MapTownSource* source, MapState* state, QWidget* owner)
    : QWidget(owner, Qt::Window), map_(new TownMap(this)), colour_(new ChoiceBox(this)), source_(new QLabel(this))
{
    setObjectName(QStringLiteral("frmMap"));
    setWindowTitle(QStringLiteral("Kestrine \u2013 Map"));
    // Closing just hides the window, so open() can show the same one again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    map_->setObjectName(QStringLiteral("mapWindowTowns"));
    map_->setSource(source);

    auto* zoomIn = ToolButton(this, QStringLiteral("+"), QStringLiteral("Zoom in (also the + key or the wheel)"));
    auto* zoomOut = ToolButton(this, QStringLiteral("\u2212"), QStringLiteral("Zoom out (also the \u2212 key or the wheel)"));
    // A screen reader says what the sign means.
    zoomIn->setAccessibleName(QStringLiteral("Zoom in"));
    zoomOut->setAccessibleName(QStringLiteral("Zoom out"));
    auto* fit = ToolButton(this, QStringLiteral("&Fit"), QStringLiteral("Show all the towns (Alt+F)"));
    auto* colourLabel = new QLabel(QStringLiteral("&Colour by"), this);
    // The order counts: the code below takes index 1 as altitude and any other as country.
    colour_->addItems({QStringLiteral("Country"), QStringLiteral("Altitude")});
    colour_->setToolTip(QStringLiteral("Colour the towns by country or by altitude"));
    // The buddy makes Alt+C on the label move to the box.
    colourLabel->setBuddy(colour_);
    // Named by what it chooses, not by the choice it shows.
    colour_->setAccessibleName(QStringLiteral("Colour by"));
    map_->setAccessibleName(QStringLiteral("Map of the harvested towns"));
    source_->setAccessibleName(QStringLiteral("Which towns the map shows"));
    source_->setTextFormat(Qt::PlainText);
    source_->setToolTip(QStringLiteral("Which towns the map shows"));
    source_->setText(source->description());
    connect(source, &MapTownSource::described, source_, [this, source] { source_->setText(source->description()); });

    connect(zoomIn, &QPushButton::clicked, map_, &TownMap::zoomIn);
    connect(zoomOut, &QPushButton::clicked, map_, &TownMap::zoomOut);
    connect(fit, &QPushButton::clicked, map_, &TownMap::fitToTowns);
    map_->setState(state);
    // Set before the box is connected, so showing the state's present colouring isn't sent to the
    // map as a choice.
    colour_->setCurrentIndex(state->colouring() == TownColouring::Altitude ? 1 : 0);
    connect(colour_, &QComboBox::currentIndexChanged, map_, [this](int index) {
        map_->setColouring(index == 1 ? TownColouring::Altitude : TownColouring::Country);
    });
    // Setting the index that the box already shows emits nothing, so a choice made in this box
    // doesn't go round again.
    connect(state, &MapState::colouringChanged, colour_, [this](TownColouring colouring) {
        colour_->setCurrentIndex(colouring == TownColouring::Altitude ? 1 : 0);
    });

    auto* bar = new QHBoxLayout;
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (QWidget* control : {static_cast<QWidget*>(zoomIn), static_cast<QWidget*>(zoomOut), static_cast<QWidget*>(fit),
                             static_cast<QWidget*>(colourLabel), static_cast<QWidget*>(colour_)})
        bar->addWidget(control);
    bar->addSpacing(12);
    // The stretch gives the text the width that the controls leave.
    bar->addWidget(source_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(map_, 1);
    resize(1000, 700);
}

void MapWindow::open()
{
    // Just the first open places the window; later ones leave it where the user put it.
    if (!placed_) {
        placed_ = true;
        // A stored place that no screen shows any more is dropped by restoreGeometry.
        const QByteArray stored = QByteArray::fromBase64(ReadTextSetting(kGeometrySetting, QString()).toLatin1());
        // With nothing stored, or a place that can't be restored, the window goes 40 pixels right
        // of and below its owner's corner.
        if (stored.isEmpty() || !restoreGeometry(stored)) {
            if (QWidget* owner = parentWidget())
                move(owner->frameGeometry().topLeft() + QPoint(40, 40));
        }
    }
    show();
    raise();
    activateWindow();
}

void MapWindow::keepGeometry()
{
    // Both callers are event handlers, and Qt doesn't support exceptions leaving those.
    try {
        WriteTextSetting(kGeometrySetting, QString::fromLatin1(saveGeometry().toBase64()));
    } catch (const AppError&) {
        // The place is a convenience: a settings store that cannot be written
        // costs only that, and the main window says so when it closes.
    }
}

void MapWindow::closeEvent(QCloseEvent* event)
{
    keepGeometry();
    event->accept();
}

// Catches a window that is hidden without being closed. An ordinary close comes through here too,
// after closeEvent(), and stores the place a second time.
void MapWindow::hideEvent(QHideEvent* event)
{
    keepGeometry();
    QWidget::hideEvent(event);
}

} // namespace kestrine
