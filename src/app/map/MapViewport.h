#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

namespace kestrine {

// The equirectangular projection: a town's longitude and latitude become a point
// of the map plane in degrees, east to the right and north up (y grows south, as
// on the screen).
inline QPointF ProjectGeo(double longitude, double latitude)
{
    return {longitude, -latitude};
}
inline QPointF UnprojectToGeo(const QPointF& plane) // x = longitude, y = latitude
{
    return {plane.x(), -plane.y()};
}
// The whole world in the map plane.
inline QRectF WorldPlaneRect()
{
    return {-180.0, -90.0, 360.0, 180.0};
}

// Which part of the map plane a view of a given pixel size shows: the plane point
// at the view's centre and the scale in pixels per degree. Zoom never goes out
// beyond the whole world and the view never shows past the world's edges.
class MapViewport {
public:
    static constexpr double kMaxScale = 20000; // pixels per degree (a pixel is ~5 m)

    void setSize(const QSize& size);
    QSize size() const { return size_; }
    double scale() const { return scale_; }
    QPointF center() const { return center_; }

    // Another map's centre and scale, kept within this view's limits.
    void setView(const QPointF& center, double scale);
    // The whole world, as large as the view allows (and no strip kept clear).
    void showWorld();
    // A strip along the view's edges that the world keeps out of (the legend's
    // room after a Fit): zoom, pan and fit treat the rest as the view.
    void setKeepClear(const QMarginsF& strip);
    // The given plane rectangle, with a margin in pixels on every side; a tiny
    // rectangle (one town) is shown at least one degree wide.
    void fit(const QRectF& planeRect, double marginPixels);
    // The same with a margin of its own on each side (room for the legend).
    void fit(const QRectF& planeRect, const QMarginsF& margins);
    // Multiplies the scale by factor, keeping the plane point under the given
    // view position where it is.
    void zoomAround(const QPointF& viewPos, double factor);
    // Moves the map with the pointer by the given number of pixels.
    void panBy(const QPointF& pixels);

    QPointF toView(const QPointF& plane) const;
    QPointF toPlane(const QPointF& view) const;
    QPointF geoToView(double longitude, double latitude) const { return toView(ProjectGeo(longitude, latitude)); }
    QTransform planeToView() const;
    QRectF visiblePlaneRect() const;
    double minScale() const;

    bool operator==(const MapViewport& other) const = default;

private:
    void clamp();
    QSizeF frameSize() const; // the view without the strip kept clear

    QSize size_{360, 180};
    QMarginsF keepClear_;
    QPointF center_{0, 0};
    double scale_ = 1;
};

} // namespace kestrine
