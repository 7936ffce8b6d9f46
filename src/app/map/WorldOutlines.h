#pragma once

#include <QByteArray>
#include <QList>
#include <QPainterPath>
#include <QString>

namespace kestrine {

// One country's outline in the map plane (see ProjectGeo); holes are rings of
// the same path (odd-even fill).
struct CountryOutline {
    QString id;
    QString name;
    QPainterPath path;
    QRectF bounds;
};

// Country outlines read from a TopoJSON topology (the GeometryCollection of
// polygons named by objectName; quantized and delta-encoded arcs or plain ones).
class WorldOutlines {
public:
    // Throws AppError naming what is wrong with the document.
    static WorldOutlines FromTopoJson(const QByteArray& json, const QString& objectName);
    // Throws AppError when the file cannot be read or is not such a topology.
    static WorldOutlines LoadFile(const QString& path, const QString& objectName);

    const QList<CountryOutline>& countries() const { return countries_; }
    int pointCount() const { return pointCount_; }

private:
    QList<CountryOutline> countries_;
    int pointCount_ = 0;
};

} // namespace kestrine
