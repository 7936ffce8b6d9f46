#pragma once

#include "app/map/TownColours.h"

#include <QObject>
#include <QPointF>

namespace kestrine {

// What the user chose to look at, shared by every map that shows the same
// towns (the Map tab and the map's own window): the colouring and the view
// (plane centre and pixels per degree). A map that changes it tells the
// others; each map fits it to its own size.
class MapState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    TownColouring colouring() const { return colouring_; }
    void setColouring(TownColouring colouring);

    bool hasView() const { return hasView_; }
    QPointF center() const { return center_; }
    double scale() const { return scale_; }
    // from: the map whose view it is (it is not told again).
    void setView(const QPointF& center, double scale, QObject* from);

signals:
    void colouringChanged(TownColouring colouring);
    void viewChanged(QObject* from);

private:
    TownColouring colouring_ = TownColouring::Country;
    bool hasView_ = false;
    QPointF center_;
    double scale_ = 0;
};

// The colouring as the settings keep it ("Country" or "Altitude"), and back;
// anything else reads as the country colouring.
QString ColouringText(TownColouring colouring);
TownColouring ColouringFromText(const QString& text);

} // namespace kestrine
