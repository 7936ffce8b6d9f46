#pragma once

#include <QString>

namespace kestrine {

// One town as a result page lists it: read off the page, given its country
// when the country takes the page, kept, listed and written as it is.
struct TownRecord {
    QString countryCode;
    QString countryName; // shown in the results list only
    QString region;      // may be empty
    QString town;        // cleaned
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    // The town cell as the page shows it, before cleaning: the search order
    // reads the site's sorting from it. Empty where the town was not read off
    // a page (a saved state, a file).
    QString townCell = {};
};

} // namespace kestrine
