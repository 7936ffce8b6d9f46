#pragma once

// The towns the site serves, read once from a GeoNames "cities1000" file and
// kept sorted per country by folded name, so that a prefix search is a binary
// search followed by a short walk.

#include "site/NameFolding.h"
#include "site/PlaceNames.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrine::site {

// Views into the gazetteer's own text, valid as long as the gazetteer lives.
struct Town {
    std::uint32_t geonameId = 0;
    std::string_view country; // two-letter code
    std::string_view name;
    std::string_view region;  // empty when GeoNames gives no admin1 code
    std::string_view latitude;
    std::string_view longitude;
    std::string_view altitude; // elevation, else the terrain model's height; empty if neither
    std::string_view timeZone;
    std::string_view folded;   // FoldName(name), the search key
    std::string_view asciiName;      // the name in plain ASCII letters, as GeoNames gives it
    std::string_view alternateNames; // comma-separated, as GeoNames gives them
    std::uint32_t codePointRank = 0; // place in the country when ordered by name's code points, then id
};

struct Country {
    std::string code;
    std::string name;
    std::size_t first = 0; // the country's towns: [first, last) of Gazetteer::Towns()
    std::size_t last = 0;
};

// In what order a result page lists the towns that match.
enum class RowOrder {
    Folded,    // by folded name, then id
    CodePoint, // by the name's plain code points ("Zug" before "aach", "Ögur" after both), then id
};

// How the site matches and orders; real sites differ in both.
struct SearchRules {
    Folding folding = Folding::Ours;
    RowOrder order = RowOrder::Folded;
};

struct SearchResult {
    std::vector<const Town*> towns; // at most the limit, in the rules' order
    bool cutOff = false;             // more towns matched than were returned
};

class Gazetteer {
public:
    Gazetteer() = default;
    Gazetteer(Gazetteer&&) = default;
    Gazetteer& operator=(Gazetteer&&) = default;
    Gazetteer(const Gazetteer&) = delete; // the towns point into this object's text
    Gazetteer& operator=(const Gazetteer&) = delete;

    // Parses the tab-separated text; `only` keeps just those country codes
    // (all when empty). Lines with too few columns are skipped and counted.
    static Gazetteer Parse(std::string text, const PlaceNames& names,
                           const std::set<std::string>& only = {}, SearchRules rules = {});
    // Throws std::runtime_error when the file cannot be read.
    static Gazetteer LoadFile(const std::string& path, const PlaceNames& names,
                              const std::set<std::string>& only = {}, SearchRules rules = {});

    const std::vector<Town>& Towns() const { return towns_; }
    const std::vector<Country>& Countries() const { return countries_; } // by name
    const Country* FindCountry(std::string_view code) const;
    std::size_t SkippedLines() const { return skipped_; }

    // Towns of the country whose folded name starts with the folded search
    // text; every "*" in the text is ignored. The first `limit` of them in the
    // rules' order.
    SearchResult Search(std::string_view countryCode, std::string_view searchText,
                        std::size_t limit) const;

private:
    // Held by pointer so that the towns' views stay valid when the gazetteer moves.
    std::unique_ptr<const std::string> text_;       // the file as read
    std::unique_ptr<std::string> foldedText_;       // every town's search key, back to back
    std::unique_ptr<const PlaceNames> names_;       // region names the towns point to
    SearchRules rules_;
    std::vector<Town> towns_;        // sorted by country, folded name, id
    std::vector<Country> countries_; // sorted by folded name, then code
    std::size_t skipped_ = 0;
};

} // namespace kestrine::site
