#pragma once

#include <QString>

namespace kestrine {

class ResultsModel;

// What the map tells about the town in a row of the results list: name, region
// and country, coordinates and altitude, as the list shows them.
QString TownTooltip(const ResultsModel& results, int row);

} // namespace kestrine
