#pragma once

#include <QString>

namespace kestrine {

// One parsed result row of a town search.
struct TownRecord {
    QString countryCode;
    QString countryName; // shown in the results list only
    QString region;      // may be empty
    QString town;
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
};

} // namespace kestrine
