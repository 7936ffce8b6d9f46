#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>

namespace kestrine {

// Where a window whose stored place is `window` opens, given the screens' available
// areas. A window that the screens show whole stays exactly where it is. Any other
// (a monitor that is gone, another layout, another DPI) moves onto the screen that
// shows most of it (or the nearest one when none shows any), by just as much as it
// takes to lie on that screen; a window larger than the screen lines up with its
// top-left corner.
QPoint PlaceOnScreens(const QRect& window, const QList<QRect>& screens);

// The same for a window whose frame (title bar and borders) adds frame to its
// client size: the place of the frame's top-left corner, which is where a
// window's position lies.
QPoint PlaceFramedOnScreens(const QPoint& frameTopLeft, const QSize& clientSize, const QMargins& frame,
                            const QList<QRect>& screens);

} // namespace kestrine
