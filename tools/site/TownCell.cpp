#include "site/TownCell.h"

#include "site/SitePages.h"

#include <cstdint>

namespace kestrine::site {
namespace {

// Which variation a town gets must not line up with the other kind's choice
// nor with the gazetteer's order: each kind hashes the id with its own salt.
enum Salt : std::uint32_t { kLineBreakSalt = 0x9e3779b9u, kAliasSalt = 0x85ebca6bu };

bool Chosen(std::uint32_t geonameId, Salt salt, unsigned sharePercent)
{
    std::uint32_t h = geonameId ^ salt; // the finalizer of MurmurHash3
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h % 100 < sharePercent;
}

// The first alternate name that reads as another name for the town: not the
// name itself, not a code with digits, no link, nothing that looks like a
// second pair of parentheses, and short enough for a cell. Else the ASCII
// spelling, when it differs (gazetteer extracts carry no alternate names).
std::string_view AliasOf(const Town& town)
{
    constexpr std::size_t kLongest = 40;
    std::string_view rest = town.alternateNames;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view candidate = rest.substr(0, comma);
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        if (candidate.empty() || candidate == town.name || candidate.size() > kLongest ||
            candidate.find_first_of("0123456789()/:") != std::string_view::npos)
            continue;
        return candidate;
    }
    return town.asciiName != town.name ? town.asciiName : std::string_view();
}

} // namespace

TownCell CellOf(const Town& town, const NameDisplay& display)
{
    TownCell cell{town.name, {}, false, {}};
    const std::size_t space = town.name.find(' ');
    if (display.lineBreaks && space != std::string_view::npos && space > 0 && space + 1 < town.name.size() &&
        Chosen(town.geonameId, kLineBreakSalt, display.sharePercent)) {
        cell.first = town.name.substr(0, space);
        cell.second = town.name.substr(space + 1);
        cell.lineBreak = true;
    }
    if (display.aliases && Chosen(town.geonameId, kAliasSalt, display.sharePercent))
        cell.alias = AliasOf(town);
    return cell;
}

void AppendCellMarkup(std::string& out, const TownCell& cell)
{
    out += HtmlEscape(cell.first);
    if (cell.lineBreak) {
        out += "<br>";
        out += HtmlEscape(cell.second);
    }
    if (!cell.alias.empty()) {
        out += " (";
        out += HtmlEscape(cell.alias);
        out += ')';
    }
}

std::string ReadText(const TownCell& cell)
{
    std::string text(cell.first);
    text += cell.second;
    if (!cell.alias.empty())
        text.append(" (").append(cell.alias).append(")");
    return text;
}

} // namespace kestrine::site
