/*
 * Stores towns as parallel arrays in plane coordinates and also files each index in a grid of
 * cells one unit wide, so that drawing can run through plain floats while a search looks at a few
 * cells. add extends the arrays, the bounds, the country lists and the grid together; an index
 * stays valid until clear.
 */
#include "app/map/TownPoints.h"

#include "app/map/MapViewport.h"
#include "app/map/TownColours.h"

#include <algorithm>
#include <cmath>

namespace kestrine {

TownPoints::TownPoints() : cells_(size_t(kColumns) * kRows) {}

int TownPoints::cellColumn(double planeX)
{
    // Clamping keeps points on or past the edge in an outer column: 2.35 goes to column 182,
    // anything below -180 to column 0.
    return std::clamp(int(std::floor(planeX + 180.0)), 0, kColumns - 1);
}

int TownPoints::cellRow(double planeY)
{
    return std::clamp(int(std::floor(planeY + 90.0)), 0, kRows - 1);
}

void TownPoints::add(double longitude, double latitude, double altitude, quint32 country, const QString& countryName,
                     const QString& countryCode, bool partial)
{
    const QPointF p = ProjectGeo(longitude, latitude);
    // The first town sets the bounds itself; starting from zero would always stretch them to the
    // plane's origin.
    if (x_.empty()) {
        minX_ = maxX_ = p.x();
        minY_ = maxY_ = p.y();
    } else {
        minX_ = std::min(minX_, p.x());
        maxX_ = std::max(maxX_, p.x());
        minY_ = std::min(minY_, p.y());
        maxY_ = std::max(maxY_, p.y());
    }
    const quint32 index = quint32(x_.size());
    x_.push_back(float(p.x()));
    y_.push_back(float(p.y()));
    altitude_.push_back(float(altitude));
    country_.push_back(country);
    // Ids may skip ahead: a first town with id 2 also creates entries 0 and 1, with empty names
    // and counts of 0.
    while (countryNames_.size() <= qsizetype(country)) {
        countryNames_.append(QString());
        countryCounts_.push_back(0);
        colourKeys_.push_back(0);
        partial_.push_back(false);
    }
    // The row that first brings a name also fixes the colour key and the partial mark.
    if (countryNames_[country].isEmpty()) {
        countryNames_[country] = countryName;
        colourKeys_[country] = CountryColourKey(countryCode.isEmpty() ? countryName : countryCode);
        partial_[country] = partial;
    }
    ++countryCounts_[country];
    cells_[size_t(cellRow(p.y())) * kColumns + size_t(cellColumn(p.x()))].push_back(index);
}

void TownPoints::clear()
{
    *this = TownPoints();
}

QRectF TownPoints::planeBounds() const
{
    if (x_.empty())
        return {};
    return QRectF(QPointF(minX_, minY_), QPointF(maxX_, maxY_));
}

int TownPoints::nearest(const QPointF& plane, double radius) const
{
    int best = -1;
    double bestDistance = radius * radius;
    const int c0 = cellColumn(plane.x() - radius), c1 = cellColumn(plane.x() + radius);
    const int r0 = cellRow(plane.y() - radius), r1 = cellRow(plane.y() + radius);
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            for (const quint32 i : cells_[size_t(r) * kColumns + size_t(c)]) {
                const double dx = x_[i] - plane.x(), dy = y_[i] - plane.y();
                const double distance = dx * dx + dy * dy;
                // On a tie the later town wins, as it is drawn on top. Since best starts at -1, a
                // town exactly at the radius counts too.
                if (distance < bestDistance || (distance == bestDistance && int(i) > best)) {
                    bestDistance = distance;
                    best = int(i);
                }
            }
        }
    }
    return best;
}

} // namespace kestrine
