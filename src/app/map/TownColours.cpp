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

quint32 CountryColourKey(const QString& codeOrName)
{
    // Two capital letters (every code of the site): their place in AA..ZZ, so
    // that codes next to each other differ strongly below. Anything else: a
    // fixed hash past them (never qHash, whose seed changes between runs).
    if (codeOrName.size() == 2 && codeOrName[0] >= u'A' && codeOrName[0] <= u'Z' && codeOrName[1] >= u'A'
        && codeOrName[1] <= u'Z')
        return quint32(codeOrName[0].unicode() - u'A') * 26 + quint32(codeOrName[1].unicode() - u'A');
    quint32 hash = 2166136261u;
    for (const QChar c : codeOrName) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return 26 * 26 + hash % 100003u;
}

QRgb CountryColour(quint32 country)
{
    // Golden-ratio steps around the hue circle: keys that follow each other
    // differ strongly.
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
    return colouring == TownColouring::Country ? CountryColour(towns.colourKey(towns.country(i)))
                                               : AltitudeColour(towns.altitude(i));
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
    for (int k = 0; k < shown; ++k) {
        const quint32 id = ids[size_t(k)];
        // A stopped country's file holds only the towns found before the stop.
        const QString count = towns.partial(id) ? QStringLiteral("%1, partial").arg(CountText(counts[id]))
                                                : CountText(counts[id]);
        entries.append({QColor::fromRgb(CountryColour(towns.colourKey(id))),
                        QStringLiteral("%1 (%2)").arg(towns.countryNames().value(id), count)});
    }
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
