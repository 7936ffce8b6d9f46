#pragma once

// Country names from Debian's iso-codes tables, region names from the GeoNames
// admin1 list, whose codes are the gazetteer's own (ISO 3166-2 agrees with them
// in few countries).

#include "site/RegionNames.h"

#include <string>
#include <unordered_map>

namespace kestrine::site {

struct PlaceNames {
    std::unordered_map<std::string, std::string> countries; // "DE" -> "Germany"
    RegionNameMap regions;                                   // "US.CA" -> "California"

    // The country's name; a code that the table lacks is its own name.
    std::string CountryName(const std::string& code) const;
    // The region's name for the country's admin1 code; otherwise the code itself.
    std::string RegionName(const std::string& country, const std::string& admin1) const;
};

inline constexpr const char* kIsoCodesFolder = "/usr/share/iso-codes/json";

// The admin1 list in the source tree, for the checkout's programs and tests.
inline constexpr const char* kSourceRegionsFile = KESTRINE_SITE_SOURCE_REGIONS_FILE;

// Reads iso_3166-1.json from the folder and the admin1 list. Throws
// std::runtime_error naming the file when one is missing or unreadable.
PlaceNames LoadPlaceNames(const std::string& regionsFile = kSourceRegionsFile,
                          const std::string& folder = kIsoCodesFolder);

} // namespace kestrine::site
