/*
 * Builds the map's tooltip text for a town by reading six columns of a results row as text and
 * laying them out on two or three lines.
 */
#include "app/map/TownTooltip.h"

#include "harvest/model/ResultsModel.h"

namespace kestrine {

QString TownTooltipText(const QString& town, const QString& region, const QString& country, const QString& latitude,
                        const QString& longitude, const QString& altitude)
{
    // All four values go in with one arg call, so a "%2" inside a town's name is not taken for a
    // marker.
    QString text = QStringLiteral("%1\n%2\nLatitude %3, longitude %4")
                       .arg(town, region.isEmpty() ? country : region + QStringLiteral(", ") + country, latitude,
                            longitude);
    if (!altitude.isEmpty())
        text += QStringLiteral("\nAltitude %1 m").arg(altitude);
    return text;
}

QString TownTooltip(const ResultsModel& results, int row)
{
    return TownTooltipText(results.text(row, ResultsModel::County), results.text(row, ResultsModel::Region),
                           results.text(row, ResultsModel::Country), results.text(row, ResultsModel::Latitude),
                           results.text(row, ResultsModel::Longitude), results.text(row, ResultsModel::Altitude));
}

} // namespace kestrine
