/*
 * Turns a TopoJSON document into one painter path per country, in plane coordinates. Loading a
 * file hands its bytes to the parser, which decodes the arcs once, then joins the arcs each ring
 * names and adds the rings to the country's path, with a second copy where a ring crosses the
 * 180th meridian. A failed check is thrown as an AppError with one common code, and no partial
 * result is returned.
 */
#include "app/map/WorldOutlines.h"

#include "app/map/MapViewport.h"
#include "platform/core/AppError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrine {

namespace {

constexpr qint32 kOutlineError = 31001;

[[noreturn]] void Fail(const QString& what)
{
    throw AppError(kOutlineError, QStringLiteral("WorldOutlines"), what);
}

using Arc = std::vector<QPointF>; // plane points

// Arcs keep their order in the document, since rings refer to them by index. Every point is
// projected here, so the later steps work in the plane only.
std::vector<Arc> DecodeArcs(const QJsonObject& topology)
{
    const QJsonObject transform = topology.value(QLatin1String("transform")).toObject();
    const bool quantized = !transform.isEmpty();
    const QJsonArray scale = transform.value(QLatin1String("scale")).toArray();
    const QJsonArray translate = transform.value(QLatin1String("translate")).toArray();
    if (quantized && (scale.size() != 2 || translate.size() != 2))
        Fail(QStringLiteral("its transform lacks a scale or a translate of two numbers"));
    // Without a transform both arrays are empty, at() gives an undefined value and the defaults 1
    // and 0 apply.
    const double sx = scale.at(0).toDouble(1), sy = scale.at(1).toDouble(1);
    const double tx = translate.at(0).toDouble(0), ty = translate.at(1).toDouble(0);

    const QJsonValue arcsValue = topology.value(QLatin1String("arcs"));
    if (!arcsValue.isArray())
        Fail(QStringLiteral("it has no list of arcs"));
    const QJsonArray arcs = arcsValue.toArray();
    std::vector<Arc> decoded;
    decoded.reserve(size_t(arcs.size()));
    for (const QJsonValue& arcValue : arcs) {
        Arc arc;
        double x = 0, y = 0;
        const QJsonArray positions = arcValue.toArray();
        arc.reserve(size_t(positions.size()));
        for (const QJsonValue& positionValue : positions) {
            const QJsonArray position = positionValue.toArray();
            // decoded.size() is the index of the arc being read, because an arc is appended only
            // once it is complete.
            if (position.size() < 2)
                Fail(QStringLiteral("arc %1 has a position without two numbers").arg(decoded.size()));
            // The sums stay in grid units and are scaled only for the projection: with scale 0.5
            // and translate -180, x steps of 100 and 20 give -130 and then -120.
            if (quantized) {
                // Each position is the difference to the one before.
                x += position.at(0).toDouble();
                y += position.at(1).toDouble();
                arc.push_back(ProjectGeo(x * sx + tx, y * sy + ty));
            } else {
                arc.push_back(ProjectGeo(position.at(0).toDouble(), position.at(1).toDouble()));
            }
        }
        decoded.push_back(std::move(arc));
    }
    return decoded;
}

// A ring joins its arcs end to start; a negative index ~i is arc i backwards.
std::vector<QPointF> JoinRing(const QJsonArray& ring, const std::vector<Arc>& arcs)
{
    std::vector<QPointF> points;
    for (const QJsonValue& indexValue : ring) {
        const int index = indexValue.toInt();
        const bool reversed = index < 0;
        // The ~ undoes the encoding: -1 is arc 0 backwards and -3 is arc 2 backwards.
        const size_t arcIndex = size_t(reversed ? ~index : index);
        if (arcIndex >= arcs.size())
            Fail(QStringLiteral("a ring names arc %1 of %2").arg(arcIndex).arg(arcs.size()));
        const Arc& arc = arcs[arcIndex];
        const size_t n = arc.size();
        // Joining arcs of 4 and 3 points gives 6 points, not 7. For a reversed second arc k = 1
        // picks the last but one point, since its last one is the joint.
        for (size_t k = points.empty() ? 0 : 1; k < n; ++k) // an arc starts where the one before ended
            points.push_back(arc[reversed ? n - 1 - k : k]);
    }
    return points;
}

// A ring that crosses the 180th meridian jumps from one edge of the map to the
// other. Its points are made continuous (past 180 or -180) and the ring is drawn
// a second time a world's width over, so that both parts show. A ring around a
// pole does not come back to its start this way; it is left as it is.
void AddRing(QPainterPath& path, const std::vector<QPointF>& points, int& pointCount)
{
    if (points.empty())
        return;
    QPolygonF ring;
    ring.reserve(qsizetype(points.size()));
    ring.append(points[0]);
    // shift is a whole number of world widths added to each later point. From 179 to -179 the step
    // is -358, so shift becomes 360 and the point lands at 181; the way back takes shift to 0
    // again. Steps are measured on the unshifted points.
    double shift = 0;
    for (size_t k = 1; k < points.size(); ++k) {
        const double step = points[k].x() - points[k - 1].x();
        if (step > 180)
            shift -= 360;
        else if (step < -180)
            shift += 360;
        ring.append(points[k] + QPointF(shift, 0));
    }
    if (shift != 0) // around a pole
        ring = QPolygonF(points.begin(), points.end());
    path.addPolygon(ring);
    path.closeSubpath();
    // The side on which the ring sticks out decides where the copy goes: a ring reaching 181 is
    // repeated 360 to the left, where that part shows at -179.
    const QRectF bounds = ring.boundingRect();
    for (const double over : {bounds.left() < -180 ? 360.0 : 0.0, bounds.right() > 180 ? -360.0 : 0.0}) {
        if (over != 0) {
            path.addPolygon(ring.translated(over, 0));
            path.closeSubpath();
        }
    }
    pointCount += int(ring.size());
}

} // namespace

WorldOutlines WorldOutlines::FromTopoJson(const QByteArray& json, const QString& objectName)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        Fail(QStringLiteral("it is not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    const QJsonObject topology = document.object();
    if (topology.value(QLatin1String("type")).toString() != QLatin1String("Topology"))
        Fail(QStringLiteral("it is not a TopoJSON topology"));
    const QJsonObject collection =
        topology.value(QLatin1String("objects")).toObject().value(objectName).toObject();
    if (collection.isEmpty())
        Fail(QStringLiteral("it has no object \"%1\"").arg(objectName));

    const std::vector<Arc> arcs = DecodeArcs(topology);
    WorldOutlines outlines;
    const QJsonArray geometries = collection.value(QLatin1String("geometries")).toArray();
    for (const QJsonValue& geometryValue : geometries) {
        const QJsonObject geometry = geometryValue.toObject();
        const QString type = geometry.value(QLatin1String("type")).toString();
        // A Polygon's arcs are a list of rings, a MultiPolygon's a list of such lists; wrapping
        // the former in a one-item array lets the same loops serve both.
        QJsonArray polygons;
        if (type == QLatin1String("Polygon"))
            polygons.append(geometry.value(QLatin1String("arcs")));
        else if (type == QLatin1String("MultiPolygon"))
            polygons = geometry.value(QLatin1String("arcs")).toArray();
        else
            continue; // points, lines and empty geometries have no outline

        CountryOutline country;
        country.path.setFillRule(Qt::OddEvenFill);
        for (const QJsonValue& polygon : polygons)
            for (const QJsonValue& ring : polygon.toArray())
                AddRing(country.path, JoinRing(ring.toArray(), arcs), outlines.pointCount_);
        const QJsonValue id = geometry.value(QLatin1String("id"));
        // A string id keeps its leading zeros, a number such as 840 becomes "840", and anything
        // else gives an empty id.
        country.id = id.isString() ? id.toString() : id.isDouble() ? QString::number(id.toDouble()) : QString();
        country.name = geometry.value(QLatin1String("properties")).toObject().value(QLatin1String("name")).toString();
        country.bounds = country.path.boundingRect();
        outlines.countries_.append(std::move(country));
    }
    return outlines;
}

WorldOutlines WorldOutlines::LoadFile(const QString& path, const QString& objectName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
    try {
        return FromTopoJson(file.readAll(), objectName);
    } catch (const AppError& error) {
        // Throws again with the path in front, since the parser knows only the bytes.
        Fail(QStringLiteral("%1 holds no country outlines: %2").arg(path, error.description()));
    }
}

} // namespace kestrine
