#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace kestrine {

// The towns of the map, projected once when they arrive: plane positions,
// altitudes and country ids in parallel arrays (cheap to walk 150,000 times a
// frame), and a grid of one-degree cells for finding the town under the pointer.
// Town i is row i of the results list.
class TownPoints {
public:
    TownPoints();

    // country is a dense id (0, 1, 2, ... in order of first appearance); a new id
    // comes with its name, its code (the name stands in when it is empty) and
    // whether its file is a stopped, partial harvest.
    void add(double longitude, double latitude, double altitude, quint32 country, const QString& countryName,
             const QString& countryCode = {}, bool partial = false);
    void clear();

    int size() const { return int(x_.size()); }
    float planeX(int i) const { return x_[size_t(i)]; }
    float planeY(int i) const { return y_[size_t(i)]; }
    const float* planeXs() const { return x_.data(); }
    const float* planeYs() const { return y_.data(); }
    float altitude(int i) const { return altitude_[size_t(i)]; }
    quint32 country(int i) const { return country_[size_t(i)]; }

    const QStringList& countryNames() const { return countryNames_; }
    // Number of towns per country id.
    const std::vector<int>& countryCounts() const { return countryCounts_; }
    // A country id's colour key (CountryColourKey of its code) and partial mark.
    quint32 colourKey(quint32 country) const { return colourKeys_[size_t(country)]; }
    bool partial(quint32 country) const { return partial_[size_t(country)]; }

    // The smallest plane rectangle holding every town (null when there is none).
    QRectF planeBounds() const;
    // The town nearest to a plane point within radius (plane units), the latest
    // one on a tie (it is drawn on top); -1 when there is none.
    int nearest(const QPointF& plane, double radius) const;

private:
    static constexpr int kColumns = 360;
    static constexpr int kRows = 180;
    static int cellColumn(double planeX);
    static int cellRow(double planeY);

    std::vector<float> x_, y_, altitude_;
    std::vector<quint32> country_;
    QStringList countryNames_;
    std::vector<int> countryCounts_;
    std::vector<quint32> colourKeys_;
    std::vector<bool> partial_;
    std::vector<std::vector<quint32>> cells_;
    double minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
};

} // namespace kestrine
