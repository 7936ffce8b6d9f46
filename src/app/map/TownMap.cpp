/*
 * Turns the rows of a town source into plane points and paints them, with panning, zooming,
 * tooltips and a view shared through a state object. Rows enter towns_ in source order, so an
 * index found by townAt can go straight back to the source. The user's moves pass through
 * changeView, which stores the view, starts quick drawing and informs the shared state;
 * followState goes the other way and sends nothing back. Painting ends in renderFrame, which reads
 * the outlines on first use and lets the renderer compose the frame.
 */
#include "app/map/TownMap.h"

#include "app/map/MapDataFiles.h"
#include "app/map/MapTownSource.h"
#include "app/map/WorldOutlines.h"
#include "platform/core/AppError.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace kestrine {

namespace {

constexpr double kZoomStep = 1.5;     // one press of + or -
constexpr double kWheelNotch = 1.25;  // one notch of the wheel
constexpr double kHitRadius = 4;      // pixels around the pointer
constexpr double kFitMargin = 24;     // pixels around the harvested towns
// The timer is started only when it is idle. Restarting it for each row would put the repaint off
// for as long as rows keep coming.
constexpr int kRepaintIntervalMs = 100;
constexpr int kSettleMs = 200;

// A file that is not found gives null silently, while one that fails to load also adds its error
// text to problems. ensureOutlines relies on this difference to choose its notice.
std::shared_ptr<const WorldOutlines> LoadOutlines(const QStringList& folders, const char* file, QStringList& problems)
{
    const QString path = FindMapDataFile(folders, QLatin1String(file));
    if (path.isEmpty())
        return nullptr;
    try {
        return std::make_shared<const WorldOutlines>(WorldOutlines::LoadFile(path, QStringLiteral("countries")));
    } catch (const AppError& error) {
        problems.append(error.description());
        return nullptr;
    }
}

} // namespace

TownMap::TownMap(QWidget* parent) : QWidget(parent), dataFolders_(MapDataFolders())
{
    // Qt then skips erasing the widget before a paint. This works because the frame has the
    // widget's full size and covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    repaintTimer_.setSingleShot(true);
    repaintTimer_.setInterval(kRepaintIntervalMs);
    connect(&repaintTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(kSettleMs);
    connect(&settleTimer_, &QTimer::timeout, this, [this] {
        moving_ = false;
        update();
    });
}

void TownMap::setSource(MapTownSource* source)
{
    // Without this the former source would go on adding its rows to the new one's.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &MapTownSource::appended, this, &TownMap::addRows);
        connect(source_, &MapTownSource::reset, this, &TownMap::reloadRows);
    }
    // Rows the source already holds were announced before the connection, so they are fetched
    // here.
    reloadRows();
}

void TownMap::setState(MapState* state)
{
    if (state_)
        disconnect(state_, nullptr, this, nullptr);
    state_ = state;
    if (!state_)
        return;
    connect(state_, &MapState::colouringChanged, this, [this](TownColouring colouring) {
        colours_.setColouring(colouring);
        update();
    });
    connect(state_, &MapState::viewChanged, this, [this](QObject* from) {
        // changeView names this map as the origin of its changes, so a map does not follow itself.
        if (from != this)
            followState();
    });
    colours_.setColouring(state_->colouring());
    followState();
    update();
}

void TownMap::followState()
{
    if (!state_ || !state_->hasView())
        return;
    MapViewport view = view_;
    view.setView(state_->center(), state_->scale());
    // Compared after the shared centre and scale were applied at this widget's size, so an equal
    // result costs no repaint. moving_ stays as it is: a map that merely follows another does not
    // switch to quick frames.
    if (!(view == view_)) {
        view_ = view;
        update();
    }
}

void TownMap::setDataFolders(const QStringList& folders)
{
    dataFolders_ = folders;
    outlinesTried_ = false;
    update();
}

void TownMap::addRows(int first, int last)
{
    if (first != towns_.size()) { // not an append: start again from the source
        // This cannot loop: reloadRows empties towns_ and calls back with first 0, which then
        // equals the size.
        reloadRows();
        return;
    }
    for (int i = first; i <= last; ++i) {
        const MapTownSource::Town town = source_->town(i);
        const auto id = countryIds_.constFind(town.countryName);
        const bool newCountry = id == countryIds_.constEnd();
        // Ids are dense and follow first appearance: countries A, B, A get 0, 1, 0. TownPoints
        // uses them as indexes into its country lists.
        const quint32 country = newCountry ? quint32(countryIds_.size()) : id.value();
        if (newCountry)
            countryIds_.insert(town.countryName, country);
        towns_.add(town.longitude, town.latitude, town.altitude, country, newCountry ? town.countryName : QString(),
                   town.countryCode, town.partial);
    }
    // Rows arrive one by one during a harvest; a hidden map costs nothing more.
    if (isVisible() && !repaintTimer_.isActive())
        repaintTimer_.start();
}

void TownMap::reloadRows()
{
    towns_.clear();
    countryIds_.clear();
    // The cache notices a refill by itself only when there are fewer towns than colours. Without
    // the reset, a refill of the same or a larger size would keep the old towns' colours.
    colours_.reset();
    if (source_ && source_->size() > 0)
        addRows(0, source_->size() - 1);
    update();
}

void TownMap::ensureOutlines()
{
    if (outlinesTried_)
        return;
    // Set before loading, so that a missing or broken file is not tried again at every paint.
    // setDataFolders clears it to allow another attempt.
    outlinesTried_ = true;
    QStringList problems;
    auto coarse = LoadOutlines(dataFolders_, kCoarseOutlinesFile, problems);
    auto detailed = LoadOutlines(dataFolders_, kDetailedOutlinesFile, problems);
    renderer_.setOutlines(coarse, detailed);
    // A load error is reported even if the other file was read. When one file is merely absent and
    // the other loads, there is no notice.
    if (!problems.isEmpty())
        renderer_.setNotice(problems.join(QLatin1Char('\n'))
                            + QStringLiteral("\nRun scripts/install-deps in the Kestrine source folder to fetch "
                                             "the outlines again."));
    else if (!renderer_.hasOutlines())
        renderer_.setNotice(MissingOutlinesText(dataFolders_));
    else
        renderer_.setNotice(QString());
}

bool TownMap::hasOutlines()
{
    ensureOutlines();
    return renderer_.hasOutlines();
}

QString TownMap::notice()
{
    ensureOutlines();
    return renderer_.notice();
}

void TownMap::changeView(const MapViewport& view)
{
    if (!(view == view_)) {
        view_ = view;
        moving_ = true;
        // Each change restarts the timer, so the smooth frame comes 200 ms after the last one, not
        // in the middle of a drag.
        settleTimer_.start();
        update();
    }
    // Sent even when the view stayed the same, so that the state holds this map's view after every
    // request.
    if (state_)
        state_->setView(view_.center(), view_.scale(), this);
}

void TownMap::zoomIn()
{
    MapViewport view = view_;
    view.zoomAround(QPointF(width() / 2.0, height() / 2.0), kZoomStep);
    changeView(view);
}

void TownMap::zoomOut()
{
    MapViewport view = view_;
    view.zoomAround(QPointF(width() / 2.0, height() / 2.0), 1 / kZoomStep);
    changeView(view);
}

void TownMap::fitToTowns()
{
    MapViewport view = view_;
    if (towns_.size() == 0) {
        view.showWorld();
    } else {
        // No town under the legend: it takes a strip at the bottom or at the left,
        // whichever leaves the towns larger.
        const QRect legend =
            TownMapRenderer::LegendBox(size(), towns_, colours_.colouring(), QFontMetrics(QFont()));
        const double m = kFitMargin;
        // The strip stays clear of the world too, so that a harvest spread over
        // the whole world is drawn smaller rather than under the legend.
        MapViewport below = view, beside = view;
        const QMarginsF belowStrip(0, 0, 0, legend.height() + TownMapRenderer::kLegendPad);
        // QRect::right() is the last column inside the box, hence the + 1: a legend at x 6 and 150
        // wide ends at 155 and needs a strip of 156.
        const QMarginsF besideStrip(legend.right() + 1, 0, 0, 0);
        below.setKeepClear(belowStrip);
        below.fit(towns_.planeBounds(), belowStrip + QMarginsF(m, m, m, m));
        beside.setKeepClear(besideStrip);
        beside.fit(towns_.planeBounds(), besideStrip + QMarginsF(m, m, m, m));
        view = beside.scale() > below.scale() ? beside : below;
    }
    changeView(view);
}

void TownMap::setColouring(TownColouring colouring)
{
    colours_.setColouring(colouring);
    if (state_)
        state_->setColouring(colouring);
    update();
}

int TownMap::townAt(const QPoint& pos) const
{
    // Pixels divided by the scale give plane units. At scale 10 the dot is 3 pixels wide, so the
    // reach is (4 + 1.5) / 10 = 0.55.
    const double radius = (kHitRadius + TownMapRenderer::DotSize(view_.scale()) / 2.0) / view_.scale();
    // The added half aims at the middle of the pixel instead of its corner.
    return towns_.nearest(view_.toPlane(QPointF(pos) + QPointF(0.5, 0.5)), radius);
}

QImage TownMap::renderFrame()
{
    ensureOutlines();
    renderer_.render(frame_, view_, towns_, colours_,
                     moving_ ? TownMapRenderer::Quality::Quick : TownMapRenderer::Quality::Smooth);
    // The returned image shares its pixels with frame_. If a caller keeps it, the next render
    // detaches first and leaves the caller's picture unchanged.
    return frame_;
}

bool TownMap::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int town = townAt(help->pos());
        // The source may have been destroyed, or may hold fewer rows than towns_ does until its
        // reset arrives, so the index is checked against it again.
        if (town >= 0 && source_ && town < source_->size())
            QToolTip::showText(help->globalPos(), source_->tooltip(town), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TownMap::paintEvent(QPaintEvent*)
{
    // This paint already shows the rows that the pending repaint was waiting for.
    repaintTimer_.stop();
    QPainter painter(this);
    painter.drawImage(0, 0, renderFrame());
}

void TownMap::resizeEvent(QResizeEvent* event)
{
    // The size comes first, because followState builds its view from a copy of view_.
    view_.setSize(size());
    followState(); // the shared view, fitted to this size
    QWidget::resizeEvent(event);
}

void TownMap::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragFrom_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
}

void TownMap::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    const QPoint at = event->position().toPoint();
    MapViewport view = view_;
    view.panBy(QPointF(at - dragFrom_));
    // Each move pans by the distance since the previous one: going from 100 to 103 to 110 pans by
    // 3, then by 7.
    dragFrom_ = at;
    changeView(view);
}

void TownMap::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        setCursor(Qt::OpenHandCursor);
    }
}

void TownMap::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch reports 120. Finer wheels send parts of it: two steps of 60 zoom by the
    // square root of 1.25 each, together one full notch.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    MapViewport view = view_;
    view.zoomAround(event->position(), std::pow(kWheelNotch, notches));
    changeView(view);
    event->accept();
}

void TownMap::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift and the equals key, so zooming in works without Shift too.
    case Qt::Key_Equal:
        zoomIn();
        break;
    case Qt::Key_Minus:
        zoomOut();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace kestrine
