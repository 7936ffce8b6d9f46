#pragma once

// Country and region names from Debian's iso-codes tables.

#include <string>
#include <unordered_map>

namespace kestrine::site {

struct PlaceNames {
    std::unordered_map<std::string, std::string> countries; // "DE" -> "Germany"
    std::unordered_map<std::string, std::string> regions;    // "US-CA" -> "California"

    // The country's name; a code that the table lacks is its own name.
    std::string CountryName(const std::string& code) const;
    // The subdivision's name for "CC-admin1"; otherwise the admin1 code itself.
    std::string RegionName(const std::string& country, const std::string& admin1) const;
};

inline constexpr const char* kIsoCodesFolder = "/usr/share/iso-codes/json";

// Reads iso_3166-1.json and iso_3166-2.json from the folder. Throws
// std::runtime_error naming the file when one is missing or unreadable.
PlaceNames LoadPlaceNames(const std::string& folder = kIsoCodesFolder);

} // namespace kestrine::site
