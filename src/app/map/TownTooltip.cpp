#include "app/map/TownTooltip.h"

#include "harvest/model/ResultsModel.h"

namespace kestrine {

QString TownTooltip(const ResultsModel& results, int row)
{
    const QString region = results.text(row, ResultsModel::Region);
    const QString country = results.text(row, ResultsModel::Country);
    return QStringLiteral("%1\n%2\nLatitude %3, longitude %4\nAltitude %5 m")
        .arg(results.text(row, ResultsModel::County),
             region.isEmpty() ? country : region + QStringLiteral(", ") + country,
             results.text(row, ResultsModel::Latitude), results.text(row, ResultsModel::Longitude),
             results.text(row, ResultsModel::Altitude));
}

} // namespace kestrine
