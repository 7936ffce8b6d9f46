#pragma once

#include <QString>

namespace kestrine {

class ResultsModel;

// What the map tells about a town: name, region and country, coordinates and
// altitude (left out when unknown), the numbers as the list shows them.
QString TownTooltipText(const QString& town, const QString& region, const QString& country, const QString& latitude,
                        const QString& longitude, const QString& altitude);
// The same for a row of the results list.
QString TownTooltip(const ResultsModel& results, int row);

} // namespace kestrine
