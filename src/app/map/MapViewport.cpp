/*
 * Converts between map plane and view pixels and keeps the view within the world. The state is a
 * centre, a scale, the pixel size and a strip kept clear; the methods that change it end in
 * clamp(), except showWorld(), which sets values already within the limits. clamp() bounds the
 * scale first, because how far the centre may go depends on it.
 */
#include "app/map/MapViewport.h"

#include <algorithm>

namespace kestrine {

void MapViewport::setSize(const QSize& size)
{
    // Asked before size_ changes, as minScale() depends on it. A view of the whole world stays
    // one: going from 360x180 to 720x360 takes the scale from 1 to 2.
    const bool wasWorld = scale_ <= minScale();
    size_ = size.expandedTo(QSize(1, 1));
    if (wasWorld)
        scale_ = minScale();
    clamp();
}

QSizeF MapViewport::frameSize() const
{
    return {std::max(1.0, size_.width() - keepClear_.left() - keepClear_.right()),
            std::max(1.0, size_.height() - keepClear_.top() - keepClear_.bottom())};
}

double MapViewport::minScale() const
{
    const QSizeF frame = frameSize();
    // The tighter side decides: a 720x540 frame gives min(2, 3) = 2 pixels per degree.
    return std::min(frame.width() / 360.0, frame.height() / 180.0);
}

void MapViewport::setView(const QPointF& center, double scale)
{
    center_ = center;
    scale_ = scale;
    clamp();
}

void MapViewport::showWorld()
{
    // Cleared first, since minScale() leaves the strip out of its frame.
    keepClear_ = {};
    center_ = WorldPlaneRect().center();
    scale_ = minScale();
}

void MapViewport::setKeepClear(const QMarginsF& strip)
{
    keepClear_ = strip;
    clamp();
}

void MapViewport::fit(const QRectF& planeRect, double marginPixels)
{
    fit(planeRect, QMarginsF(marginPixels, marginPixels, marginPixels, marginPixels));
}

void MapViewport::fit(const QRectF& planeRect, const QMarginsF& margins)
{
    const double width = std::max(planeRect.width(), 1.0);
    const double height = std::max(planeRect.height(), 1.0);
    const double usableW = std::max(1.0, size_.width() - margins.left() - margins.right());
    const double usableH = std::max(1.0, size_.height() - margins.top() - margins.bottom());
    scale_ = std::min(usableW / width, usableH / height);
    // The rectangle's centre goes to the centre of the part the margins leave.
    const QPointF usableCentre(margins.left() + usableW / 2.0, margins.top() + usableH / 2.0);
    const QPointF half(size_.width() / 2.0, size_.height() / 2.0);
    // The scale must be final before it turns the pixel offset below into degrees.
    scale_ = std::clamp(scale_, minScale(), kMaxScale);
    // In a view 800 wide with a left margin of 200, the usable centre is at 500, not 400, so the
    // view's centre goes 100 pixels' worth of degrees west of the rectangle's.
    center_ = planeRect.center() - (usableCentre - half) / scale_;
    clamp();
}

void MapViewport::zoomAround(const QPointF& viewPos, double factor)
{
    const QPointF anchor = toPlane(viewPos);
    scale_ *= factor;
    // Bounds the scale before the centre is worked out from it; otherwise zooming at a limit would
    // shift the map. The second clamp may still move the anchor at the world's edge.
    clamp();
    const QPointF half(size_.width() / 2.0, size_.height() / 2.0);
    center_ = anchor - (viewPos - half) / scale_;
    clamp();
}

void MapViewport::panBy(const QPointF& pixels)
{
    center_ -= pixels / scale_;
    clamp();
}

void MapViewport::clamp()
{
    scale_ = std::clamp(scale_, minScale(), kMaxScale);
    // The view's edges stay on the world; along an axis that the world does not
    // fill, the world stays in the middle.
    const QRectF world = WorldPlaneRect();
    // For longitudes -180 to 180 and a half view of 50, the centre stays within -130 to 130; a
    // half view of 200 gives 0.
    const auto into = [](double centre, double halfView, double low, double high) {
        if (2 * halfView >= high - low)
            return (low + high) / 2;
        return std::clamp(centre, low + halfView, high - halfView);
    };
    // The same for the frame the strip kept clear leaves, whose centre lies off
    // the view's by half the difference of the strip's sides.
    const QPointF shift = QPointF(keepClear_.left() - keepClear_.right(), keepClear_.top() - keepClear_.bottom()) / 2.0;
    const QSizeF frame = frameSize();
    // A left strip of 100 pixels puts the frame's centre 50 pixels right of the view's. The
    // frame's centre is clamped, then the shift is taken off again.
    const QPointF frameCentre = center_ + shift / scale_;
    center_ = QPointF(into(frameCentre.x(), frame.width() / 2.0 / scale_, world.left(), world.right()),
                      into(frameCentre.y(), frame.height() / 2.0 / scale_, world.top(), world.bottom()))
        - shift / scale_;
}

QPointF MapViewport::toView(const QPointF& plane) const
{
    return (plane - center_) * scale_ + QPointF(size_.width() / 2.0, size_.height() / 2.0);
}

QPointF MapViewport::toPlane(const QPointF& view) const
{
    return (view - QPointF(size_.width() / 2.0, size_.height() / 2.0)) / scale_ + center_;
}

QTransform MapViewport::planeToView() const
{
    // toView() is a scaling plus a fixed offset, so the image of the plane's origin is the whole
    // translation.
    const QPointF offset = toView(QPointF(0, 0));
    return QTransform(scale_, 0, 0, scale_, offset.x(), offset.y());
}

QRectF MapViewport::visiblePlaneRect() const
{
    return QRectF(toPlane(QPointF(0, 0)), toPlane(QPointF(size_.width(), size_.height())));
}

} // namespace kestrine
