/*
 * Parses GeoNames text into towns sorted by country and folded name, and answers prefix searches
 * on them. Parse keeps the text, the folded keys and the region names on the heap and fills the
 * towns with views into them. It then sorts, marks each country's range of towns and, for code
 * point order, ranks the towns within it. Search finds the range, then the first match by binary
 * search, and walks on from there. The names and the search text must be folded by the same rules,
 * or the prefixes would not meet.
 */
#include "site/Gazetteer.h"

#include "site/NameFolding.h"
#include "site/TextLines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <stdexcept>
#include <tuple>

namespace kestrine::site {
namespace {

// Columns of the GeoNames main table.
enum Column : std::size_t {
    // kNeeded is one past the last column that is read; columns after it are ignored.
    kId = 0, kName = 1, kAsciiName = 2, kAlternateNames = 3, kLatitude = 4, kLongitude = 5, kCountry = 8, kAdmin1 = 10,
    kElevation = 15, kTerrainHeight = 16, kTimeZone = 17, kNeeded = 18
};

// The terrain model's "no data" value.
constexpr std::string_view kNoHeight = "-9999";

// Cuts the line into views of its first kNeeded columns. On false the array is partly overwritten,
// so its contents are not to be used.
bool SplitColumns(std::string_view line, std::array<std::string_view, kNeeded>& columns)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < kNeeded; ++i) {
        if (start > line.size())
            return false;
        const std::size_t tab = line.find('\t', start);
        const std::size_t end = tab == std::string_view::npos ? line.size() : tab;
        columns[i] = line.substr(start, end - start);
        // After the last column `start` lies one past the line's size, which the test above takes
        // as "no more columns"; after a trailing tab it equals the size and yields one empty
        // column. "a\tb" has size 3: `start` goes 0, 2, 4, and the third column fails.
        start = end + 1;
    }
    return true;
}

// Falls back to the bare admin1 code when the region has no name. The result may point into
// `names`, which must then live as long as the town.
std::string_view RegionOf(const PlaceNames& names, std::string_view country, std::string_view admin1)
{
    if (admin1.empty())
        return {};
    auto it = names.regions.find(RegionKey(country, admin1));
    return it != names.regions.end() ? std::string_view(it->second) : admin1;
}

// Each country's towns numbered in the order of their names' code points.
void RankByCodePoint(std::vector<Town>& towns, const std::vector<Country>& countries)
{
    // Pointers are sorted, not the towns, whose folded order the binary search relies on.
    std::vector<Town*> order;
    for (const Country& c : countries) {
        order.clear();
        for (std::size_t i = c.first; i < c.last; ++i)
            order.push_back(&towns[i]);
        // UTF-8 bytes compare in code point order.
        std::sort(order.begin(), order.end(), [](const Town* a, const Town* b) {
            return std::tie(a->name, a->geonameId) < std::tie(b->name, b->geonameId);
        });
        for (std::size_t rank = 0; rank < order.size(); ++rank)
            order[rank]->codePointRank = static_cast<std::uint32_t>(rank);
    }
}

} // namespace

Gazetteer Gazetteer::Parse(std::string text, const PlaceNames& names, const std::set<std::string>& only,
                           SearchRules rules)
{
    Gazetteer g;
    g.rules_ = rules;
    // The text reaches its final place before any view into it is taken.
    g.text_ = std::make_unique<const std::string>(std::move(text));
    g.foldedText_ = std::make_unique<std::string>();
    g.names_ = std::make_unique<const PlaceNames>(names);
    std::string& foldedText = *g.foldedText_;
    std::vector<Town> towns;
    towns.reserve(static_cast<std::size_t>(std::count(g.text_->begin(), g.text_->end(), '\n')) + 1);
    std::vector<std::pair<std::size_t, std::size_t>> foldedSpans; // into foldedText, which still grows
    foldedSpans.reserve(towns.capacity());

    std::string_view rest = *g.text_;
    std::array<std::string_view, kNeeded> col;
    while (!rest.empty()) {
        const std::string_view line = TakeLine(rest);
        if (line.empty())
            continue;
        std::uint32_t id = 0;
        if (!SplitColumns(line, col) || col[kCountry].size() != 2 ||
            std::from_chars(col[kId].data(), col[kId].data() + col[kId].size(), id).ec != std::errc{}) {
            // Counted before the country filter, so broken lines count whichever countries are
            // wanted, while blank lines and filtered towns don't.
            ++g.skipped_;
            continue;
        }
        if (!only.empty() && !only.count(std::string(col[kCountry])))
            continue;
        Town t;
        t.geonameId = id;
        t.country = col[kCountry];
        t.name = col[kName];
        // Looked up in the gazetteer's own copy, as the view would outlast the caller's `names`.
        t.region = RegionOf(*g.names_, t.country, col[kAdmin1]);
        t.latitude = col[kLatitude];
        t.longitude = col[kLongitude];
        if (!col[kElevation].empty())
            t.altitude = col[kElevation];
        else if (col[kTerrainHeight] != kNoHeight)
            t.altitude = col[kTerrainHeight];
        t.timeZone = col[kTimeZone];
        t.asciiName = col[kAsciiName];
        t.alternateNames = col[kAlternateNames];
        const std::string folded = FoldName(t.name, rules.folding);
        foldedSpans.emplace_back(foldedText.size(), folded.size());
        foldedText += folded;
        towns.push_back(t);
    }
    // The keys get their views only now, when the buffer has stopped growing and can't move any
    // more. It must come before the sort, while towns and spans still share their indexes.
    for (std::size_t i = 0; i < towns.size(); ++i)
        towns[i].folded = std::string_view(foldedText).substr(foldedSpans[i].first, foldedSpans[i].second);

    // Country first puts each country's towns in one block, the folded name makes that block
    // searchable, and the id settles equal names.
    std::sort(towns.begin(), towns.end(), [](const Town& a, const Town& b) {
        return std::tie(a.country, a.folded, a.geonameId) < std::tie(b.country, b.folded, b.geonameId);
    });
    g.towns_ = std::move(towns);

    // Each turn covers one run of equal codes, from `i` up to but not including `j`, where the
    // next begins.
    for (std::size_t i = 0; i < g.towns_.size();) {
        std::size_t j = i;
        while (j < g.towns_.size() && g.towns_[j].country == g.towns_[i].country)
            ++j;
        const std::string code(g.towns_[i].country);
        g.countries_.push_back({code, names.CountryName(code), i, j});
        i = j;
    }
    // Folds with the default rules whatever `rules` says, so the order of the countries is the
    // same for every site.
    std::stable_sort(g.countries_.begin(), g.countries_.end(), [](const Country& a, const Country& b) {
        const std::string fa = FoldName(a.name), fb = FoldName(b.name);
        return std::tie(fa, a.code) < std::tie(fb, b.code);
    });
    // Needs the sorted towns and the finished ranges. In folded order the ranks stay 0 and Search
    // doesn't read them.
    if (rules.order == RowOrder::CodePoint)
        RankByCodePoint(g.towns_, g.countries_);
    return g;
}

Gazetteer Gazetteer::LoadFile(const std::string& path, const PlaceNames& names,
                              const std::set<std::string>& only, SearchRules rules)
{
    // Opening at the end lets tellg give the size; binary mode keeps that size equal to the bytes
    // read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw std::runtime_error("cannot read the gazetteer " + path);
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size())))
        throw std::runtime_error("reading the gazetteer " + path + " failed");
    return Parse(std::move(text), names, only, rules);
}

const Country* Gazetteer::FindCountry(std::string_view code) const
{
    for (const Country& c : countries_)
        if (c.code == code)
            return &c;
    return nullptr;
}

// An unknown country gives an empty result, not an error. The towns returned are pointers into
// this gazetteer.
SearchResult Gazetteer::Search(std::string_view countryCode, std::string_view searchText,
                               std::size_t limit) const
{
    SearchResult result;
    const Country* country = FindCountry(countryCode);
    if (!country)
        return result;
    std::string prefix(searchText);
    // A search for "*" alone leaves an empty prefix, which every town of the country starts with.
    std::erase(prefix, '*');
    prefix = FoldName(prefix, rules_.folding);

    const auto first = towns_.begin() + static_cast<std::ptrdiff_t>(country->first);
    const auto last = towns_.begin() + static_cast<std::ptrdiff_t>(country->last);
    // A prefix sorts no later than any name that starts with it, so the matches form one run from
    // here: "san" leads to "san pedro", then "sanahcat".
    auto it = std::lower_bound(first, last, std::string_view(prefix),
                               [](const Town& t, std::string_view p) { return t.folded < p; });
    if (rules_.order == RowOrder::Folded) {
        for (; it != last && it->folded.starts_with(prefix); ++it) {
            // Tested only when one more match is at hand, so exactly `limit` matches don't count
            // as cut off.
            if (result.towns.size() == limit) {
                result.cutOff = true;
                break;
            }
            result.towns.push_back(&*it);
        }
        return result;
    }

    // The matches lie together in folded order but not in code point order:
    // all of them are ranked, the first `limit` listed.
    for (; it != last && it->folded.starts_with(prefix); ++it)
        result.towns.push_back(&*it);
    const auto byRank = [](const Town* a, const Town* b) { return a->codePointRank < b->codePointRank; };
    if (result.towns.size() > limit) {
        // Brings the `limit` lowest ranks to the front in no particular order, which spares
        // sorting all the matches; the sort below orders those kept.
        std::nth_element(result.towns.begin(), result.towns.begin() + static_cast<std::ptrdiff_t>(limit),
                         result.towns.end(), byRank);
        result.towns.resize(limit);
        result.cutOff = true;
    }
    std::sort(result.towns.begin(), result.towns.end(), byRank);
    return result;
}

} // namespace kestrine::site
