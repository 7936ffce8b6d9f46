#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <vector>

namespace kestrine {

class TownPoints;

enum class TownColouring { Country, Altitude };

struct LegendEntry {
    QColor colour;
    QString label;
};

// How a town is coloured: by its country (neighbouring keys get far-apart hues)
// or by its altitude in bands of metres.
QRgb CountryColour(quint32 key);
// A country's colour key from its code (a name where the code is not known):
// the same in every run, folder and order of harvest.
quint32 CountryColourKey(const QString& codeOrName);
inline QRgb CountryColourOf(const QString& codeOrName)
{
    return CountryColour(CountryColourKey(codeOrName));
}
QRgb AltitudeColour(double altitude);
QRgb TownColour(TownColouring colouring, const TownPoints& towns, int i);

// The legend for the towns shown: the altitude bands, or the countries with the
// most towns (at most maxCountries, then one line for the rest).
QList<LegendEntry> Legend(TownColouring colouring, const TownPoints& towns, int maxCountries = 8);

// One colour per town, kept in step with the towns as they arrive.
class TownColourCache {
public:
    void setColouring(TownColouring colouring);
    TownColouring colouring() const { return colouring_; }
    void reset() { colours_.clear(); } // the towns were cleared
    // Colours the towns not coloured yet (all of them after a change of colouring).
    const std::vector<QRgb>& colours(const TownPoints& towns);

private:
    TownColouring colouring_ = TownColouring::Country;
    std::vector<QRgb> colours_;
};

} // namespace kestrine
