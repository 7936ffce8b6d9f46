#include "app/map/TownColours.h"

#include "app/map/CountText.h"
#include "app/map/TownPoints.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kestrine {

namespace {

struct AltitudeBand {
    double below; // upper bound in metres (exclusive)
    QRgb colour;
    const char* label;
};

// Sea-level blue, then greens through browns to dark red for the high towns.
constexpr AltitudeBand kBands[] = {
    {0, 0xff2166ac, "below 0 m"},
    {100, 0xff1a9850, "0 - 100 m"},
    {300, 0xff66bd63, "100 - 300 m"},
    {600, 0xffa6c948, "300 - 600 m"},
    {1000, 0xfff0c12c, "600 - 1000 m"},
    {2000, 0xfff46d43, "1000 - 2000 m"},
    {3000, 0xffd73027, "2000 - 3000 m"},
    {INFINITY, 0xff7f0000, "3000 m and above"},
};

} // namespace

QRgb CountryColour(quint32 country)
{
    // Golden-ratio steps around the hue circle: ids that follow each other (and
    // neighbours harvested one after the other) differ strongly.
    const double hue = std::fmod(0.07 + country * 0.618033988749895, 1.0);
    const double value = (country / 7) % 2 == 0 ? 0.80 : 0.60;
    return QColor::fromHsvF(float(hue), 0.85f, float(value)).rgb();
}

QRgb AltitudeColour(double altitude)
{
    for (const AltitudeBand& band : kBands)
        if (altitude < band.below)
            return band.colour;
    return kBands[std::size(kBands) - 1].colour; // NaN
}

QRgb TownColour(TownColouring colouring, const TownPoints& towns, int i)
{
    return colouring == TownColouring::Country ? CountryColour(towns.country(i)) : AltitudeColour(towns.altitude(i));
}

QList<LegendEntry> Legend(TownColouring colouring, const TownPoints& towns, int maxCountries)
{
    QList<LegendEntry> entries;
    if (colouring == TownColouring::Altitude) {
        for (const AltitudeBand& band : kBands)
            entries.append({QColor::fromRgb(band.colour), QString::fromLatin1(band.label)});
        return entries;
    }
    const std::vector<int>& counts = towns.countryCounts();
    std::vector<quint32> ids(counts.size());
    std::iota(ids.begin(), ids.end(), 0u);
    std::stable_sort(ids.begin(), ids.end(), [&](quint32 a, quint32 b) { return counts[a] > counts[b]; });
    const int shown = std::min<int>(maxCountries, int(ids.size()));
    for (int k = 0; k < shown; ++k)
        entries.append({QColor::fromRgb(CountryColour(ids[size_t(k)])),
                        QStringLiteral("%1 (%2)").arg(towns.countryNames().value(ids[size_t(k)]), CountText(counts[ids[size_t(k)]]))});
    if (int(ids.size()) > shown)
        entries.append({QColor(), QStringLiteral("and %1 more countries").arg(int(ids.size()) - shown)});
    return entries;
}

void TownColourCache::setColouring(TownColouring colouring)
{
    if (colouring != colouring_)
        colours_.clear();
    colouring_ = colouring;
}

const std::vector<QRgb>& TownColourCache::colours(const TownPoints& towns)
{
    if (int(colours_.size()) > towns.size())
        colours_.clear(); // the towns were cleared and refilled
    colours_.reserve(size_t(towns.size()));
    for (int i = int(colours_.size()); i < towns.size(); ++i)
        colours_.push_back(TownColour(colouring_, towns, i));
    return colours_;
}

} // namespace kestrine
