/*
 * Moves a window so that the screens show it, working on plain rectangles. PlaceOnScreens returns
 * early when no part is hidden; otherwise it picks a screen by overlap, then by distance, and fits
 * each axis on its own with Into.
 */
#include "app/ScreenPlacement.h"

#include <QRegion>

#include <algorithm>
#include <limits>

namespace kestrine {

namespace {

qint64 Area(const QRect& r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// Squared distance between two rectangles (0 when they touch or overlap).
qint64 Distance(const QRect& a, const QRect& b)
{
    // right() is the last column inside, so a screen over 0 to 1919 and a window starting at 2019
    // give dx 100. Squares are enough for comparing.
    const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

int Into(int position, int size, int start, int length)
{
    // This must come before the clamp, which needs its lower bound not to exceed the upper one.
    if (size >= length)
        return start;
    // For size 800 on a screen from 0 with length 1920, 1500 becomes 1120 and -50 becomes 0.
    return std::clamp(position, start, start + length - size);
}

} // namespace

QPoint PlaceOnScreens(const QRect& window, const QList<QRect>& screens)
{
    if (screens.isEmpty() || window.isEmpty())
        return window.topLeft();
    // Taking all screens away together lets a window that spans two adjoining monitors count as
    // fully shown.
    QRegion hidden(window);
    for (const QRect& screen : screens)
        hidden -= QRegion(screen);
    if (hidden.isEmpty())
        return window.topLeft();

    const QRect* best = nullptr;
    // Starting below zero makes the first screen win, so best is set after the loop even without
    // overlap.
    qint64 bestOverlap = -1;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QRect& screen : screens) {
        const qint64 overlap = Area(screen.intersected(window));
        const qint64 distance = Distance(screen, window);
        if (overlap > bestOverlap || (overlap == bestOverlap && distance < bestDistance)) {
            best = &screen;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    return QPoint(Into(window.x(), window.width(), best->x(), best->width()),
                  Into(window.y(), window.height(), best->y(), best->height()));
}

QPoint PlaceFramedOnScreens(const QPoint& frameTopLeft, const QSize& clientSize, const QMargins& frame,
                            const QList<QRect>& screens)
{
    return PlaceOnScreens(QRect(frameTopLeft, clientSize.grownBy(frame)), screens);
}

} // namespace kestrine
