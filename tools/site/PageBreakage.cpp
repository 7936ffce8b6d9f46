/*
 * Turns finished result pages into broken ones by searching and cutting their HTML text, and reads
 * the command-line options that ask for it. BreakageOptions adds its options to the parser and
 * later turns their values into a BreakageRule; Breaks then decides whether a page is broken, and
 * BreakResultPage applies the chosen kind. The edits look for exact literals that ResultPage
 * writes, so the markup there and here must change together. Copies of a rule share one counter
 * through a shared pointer and so count answers jointly.
 */
#include "site/PageBreakage.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace kestrine::site {
namespace {

// Spelled in lower case because Read lowers the given value before comparing. None has no entry,
// so "--break none" is refused.
const std::vector<std::pair<std::string, Breakage>> kKinds = {
    {"maintenance", Breakage::Maintenance},
    {"table-before", Breakage::TableBefore},
    {"no-town-table", Breakage::NoTownTable},
    {"cut-off", Breakage::CutOff},
};

const std::vector<std::pair<Breakage, std::string>> kDescriptions = {
    {Breakage::Maintenance, "result pages are a maintenance notice (status 200, no table)"},
    {Breakage::TableBefore, "result pages have a table of letters before the town table"},
    {Breakage::NoTownTable, "result pages lack the town table (their footer is a table)"},
    {Breakage::CutOff, "result pages are cut off inside the town table"},
};

// Must equal the opening tag in ResultPage byte for byte; otherwise WithoutTownTable and
// CutInsideTable return the page unchanged.
constexpr std::string_view kTownTable = "<table class=\"towns\">";

// Brings a query to the form Breaks compares: lower case with every * removed, so "Ber*" becomes
// "ber". The unsigned char parameter keeps bytes above 127 from reaching std::tolower as negative
// values, which would be undefined.
std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    out.erase(std::remove(out.begin(), out.end(), '*'), out.end());
    return out;
}

std::string MaintenancePage()
{
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Town Lookup - "
           "Maintenance</title>\n</head>\n<body>\n<h1>Down for maintenance</h1>\n<p>Town Lookup is being "
           "updated. Please come back in a few minutes.</p>\n</body>\n</html>\n";
}

std::string LetterTable()
{
    std::string out = "<table class=\"letters\"><tr>";
    for (char c = 'A'; c <= 'Z'; ++c)
        out += std::string("<td><a href=\"#") + c + "\">" + c + "</a></td>";
    return out + "</tr></table>\n";
}

// Without the town table and its notice; the footer becomes a table.
std::string WithoutTownTable(std::string page)
{
    const std::size_t start = page.find(kTownTable);
    const std::size_t end = page.find("</table>", start);
    if (start == std::string::npos || end == std::string::npos)
        return page;
    std::size_t after = end + std::string_view("</table>\n").size();
    // The cut-off notice goes too, but only when it follows the table directly, as ResultPage
    // writes it; left behind, it would speak of a list that is gone.
    if (const std::size_t notice = page.find("<p class=\"notice\">", after); notice == after)
        after = page.find("</p>\n", notice) + std::string_view("</p>\n").size();
    page.replace(start, after - start, "<p>The town list cannot be shown just now.</p>\n");
    const std::size_t footer = page.find("<p class=\"footer\">");
    if (footer != std::string::npos) {
        const std::size_t close = page.find("</p>", footer);
        // 18 is the length of the footer's opening tag and the 4 below that of its closing tag, so
        // text is what stands between them.
        const std::string text = page.substr(footer + 18, close - footer - 18);
        page.replace(footer, close + 4 - footer,
                     "<table class=\"footer\"><tr><td>" + text + "</td></tr></table>");
    }
    return page;
}

// Ends in the middle of the town table: inside the town cell of the row in
// the middle, or after the header when there are no rows.
std::string CutInsideTable(std::string page)
{
    const std::size_t start = page.find(kTownTable);
    if (start == std::string::npos)
        return page;
    std::vector<std::size_t> rows;
    // The header row has th cells and does not match, so rows holds the starts of town rows only.
    for (std::size_t at = page.find("<tr><td>", start); at != std::string::npos && at < page.find("</table>", start);
         at = page.find("<tr><td>", at + 1))
        rows.push_back(at);
    if (rows.empty()) {
        const std::size_t header = page.find("</th>", start);
        return page.substr(0, header == std::string::npos ? start + kTownTable.size() : header);
    }
    // With 3 rows the index is 1, with 4 it is 2. The cut falls two bytes past that row's opening
    // tags, leaving its cell, its row and the table unclosed.
    const std::size_t cut = rows[rows.size() / 2] + std::string_view("<tr><td>").size() + 2;
    return page.substr(0, std::min(cut, page.size()));
}

} // namespace

// Counts each call made while a kind is set, whatever the query, so call it once per result page.
// With after = 2 the first two calls see 0 and 1 and return false; the third sees 2 and goes on to
// compare the query.
bool BreakageRule::Breaks(std::string_view query) const
{
    if (kind == Breakage::None)
        return false;
    if (answered->fetch_add(1) < after)
        return false;
    // With fromQuery "m*", the query "Ber*" gives "ber" and stays whole, while "Mu*" gives "mu"
    // and breaks. An empty fromQuery sorts before everything.
    return Lower(query) >= Lower(fromQuery);
}

std::string BreakResultPage(Breakage kind, std::string page)
{
    switch (kind) {
    case Breakage::None:
        return page;
    case Breakage::Maintenance:
        return MaintenancePage();
    case Breakage::TableBefore: {
        const std::size_t at = page.find(kTownTable);
        // Searching backwards from the town table finds the heading that follows the two banner
        // tables, so the letters become the page's third table and the towns the fourth.
        const std::size_t heading = page.rfind("<h1>", at);
        if (heading != std::string::npos)
            page.insert(heading, LetterTable());
        return page;
    }
    case Breakage::NoTownTable:
        return WithoutTownTable(std::move(page));
    case Breakage::CutOff:
        return CutInsideTable(std::move(page));
    }
    return page;
}

// Construct this before the parser processes the arguments and call Read afterwards. The parser is
// held by reference and must outlive this object.
BreakageOptions::BreakageOptions(QCommandLineParser& parser)
    : parser_(parser),
      kind_("break",
            "Break result pages as real sites do: maintenance (a notice with status 200, no table), table-before "
            "(a table of letters before the town table), no-town-table (the town table missing, the footer a "
            "table) or cut-off (the page ends inside the town table). Default: none.",
            "kind"),
      after_("break-after", "Result pages answered whole before the breaking begins (default 0).", "n", "0"),
      from_("break-from",
            "Break only the answers to queries that sort at or after this one, e.g. m* (default: every query).",
            "query")
{
    parser.addOptions({kind_, after_, from_});
}

std::optional<BreakageRule> BreakageOptions::Read(std::string& error) const
{
    BreakageRule rule;
    if (parser_.isSet(kind_)) {
        const std::string given = parser_.value(kind_).toLower().toStdString();
        const auto found = std::find_if(kKinds.begin(), kKinds.end(), [&](const auto& k) { return k.first == given; });
        if (found == kKinds.end()) {
            error = "--break wants maintenance, table-before, no-town-table or cut-off, not \"" +
                    parser_.value(kind_).toStdString() + "\"";
            return std::nullopt;
        }
        rule.kind = found->second;
    }
    bool ok = false;
    // Without the option the value is its default "0". Text that is no whole number, or one too
    // large for int, clears ok.
    const int after = parser_.value(after_).toInt(&ok);
    if (!ok || after < 0) {
        error = "--break-after wants a number of result pages (0 or more), not \"" +
                parser_.value(after_).toStdString() + "\"";
        return std::nullopt;
    }
    rule.after = static_cast<unsigned>(after);
    rule.fromQuery = parser_.value(from_).toStdString();
    // isSet is true only for options given on the command line, so the default of --break-after
    // does not trip this.
    if (rule.kind == Breakage::None && (parser_.isSet(after_) || parser_.isSet(from_))) {
        error = "--break-after and --break-from need --break";
        return std::nullopt;
    }
    return rule;
}

std::string Describe(const BreakageRule& rule)
{
    if (rule.kind == Breakage::None)
        return {};
    std::string text;
    for (const auto& [kind, description] : kDescriptions)
        if (kind == rule.kind)
            text = description;
    if (rule.after > 0)
        text += " after " + std::to_string(rule.after) + " answers";
    if (!rule.fromQuery.empty())
        text += ", for queries from " + rule.fromQuery + " on";
    return text;
}

} // namespace kestrine::site
