/*
 * Writes the site's pages by appending HTML to one string, from Head through Banner and the page's
 * own content to Footer. Head opens the body and Footer closes it, so a page needs both, in that
 * order. Banner puts two tables ahead of the content, which makes the town table the third on a
 * result page. The search form comes before the feedback form in Footer, so it is the first form
 * on a search page. Text from the data or the request is escaped as it is appended.
 */
#include "site/SitePages.h"

namespace kestrine::site {
namespace {

constexpr std::string_view kStyle =
    "<style>\n"
    "body{font-family:Verdana,Arial,sans-serif;font-size:13px;margin:0}\n"
    ".banner{background:#234;color:#fff;width:100%}\n"
    ".banner a{color:#fff}\n"
    ".towns{border-collapse:collapse;margin:8px}\n"
    ".towns td,.towns th{border:1px solid #999;padding:2px 6px}\n"
    ".notice{color:#a00;font-weight:bold}\n"
    "</style>\n";

// Takes the title unescaped and escapes it here. SearchPage and ResultPage therefore pass the raw
// country name, not their escaped copy, which would be escaped twice and show its entities to the
// reader.
void Head(std::string& out, std::string_view title)
{
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    out += HtmlEscape(title);
    out += "</title>\n";
    out += kStyle;
    out += "</head>\n<body>\n";
}

// Two tables (one nested in the other) before any content table of the page.
void Banner(std::string& out)
{
    out += "<table class=\"banner\" cellspacing=\"0\"><tr>\n"
           "<td class=\"logo\"><a href=\"/\">Town Lookup</a></td>\n"
           "<td class=\"menu\"><table class=\"nav\"><tr>"
           "<td><a href=\"countries.aspx\">Countries</a></td>"
           "<td><a href=\"help.asp\">Help</a></td>"
           "<td><a href=\"about.asp\">About</a></td>"
           "</tr></table></td>\n"
           "</tr></table>\n";
}

// A second form, after the page's main one.
void Footer(std::string& out)
{
    out += "<hr>\n<form name=\"frmFeedback\" action=\"feedback.asp\" method=\"post\">\n"
           "Missing a town? <input type=\"text\" name=\"Town\" size=\"20\">\n"
           "<input type=\"submit\" value=\"Tell us\">\n</form>\n"
           "<p class=\"footer\">Town data: GeoNames (CC BY 4.0). Region names: GeoNames admin1 codes. Country names: ISO 3166.</p>\n"
           "</body>\n</html>\n";
}

void Cell(std::string& out, std::string_view text)
{
    out += "<td>";
    out += HtmlEscape(text);
    out += "</td>";
}

} // namespace

// Looks at each input character once, so the & of an entity it has just written is not escaped
// again: "a<b&" becomes "a&lt;b&amp;". Quotes pass through unchanged, so attribute values need
// AttributeEscape.
std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Escapes quotes after HtmlEscape has run; the other way round, the & of each &quot; would be
// escaped too. Single quotes stay as they are, so the attribute must be written in double quotes.
std::string AttributeEscape(std::string_view text)
{
    std::string out;
    for (char c : HtmlEscape(text)) {
        if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// The two popular links are fixed text, not taken from the gazetteer, and carry a loc parameter
// that the links in the list lack. A country among them that the gazetteer also holds is linked
// twice.
std::string CountryIndexPage(const Gazetteer& gazetteer)
{
    std::string out;
    Head(out, "Town Lookup - Countries");
    Banner(out);
    out += "<h1>Choose a country</h1>\n"
           "<p>Popular: <a href=\"selecttown.asp?CountryID=US&amp;loc=Unspecified\">United States</a>, "
           "<a href=\"selecttown.asp?CountryID=DE&amp;loc=Unspecified\">Germany</a></p>\n"
           "<ul class=\"countries\">\n";
    for (const Country& c : gazetteer.Countries()) {
        out += "<li><a href=\"selecttown.asp?CountryID=";
        out += AttributeEscape(c.code);
        out += "\">";
        out += HtmlEscape(c.name);
        out += "</a></li>\n";
    }
    out += "</ul>\n";
    Footer(out);
    return out;
}

namespace {

// Puts code into the attribute as it stands, so callers must pass it through AttributeEscape
// first. The order of the fields matters to clients: Search, then CountryID, then the submit
// button.
void SearchForm(std::string& out, const std::string& code, FormMethod method)
{
    out += "<form name=\"frmSearch\" action=\"selecttown.asp\" method=\"";
    out += method == FormMethod::Post ? "post" : "get";
    out += "\">\nTown name: <input type=\"text\" name=\"Search\" size=\"30\" maxlength=\"60\" value=\"\">\n"
           "<input type=\"hidden\" name=\"CountryID\" value=\"" + code + "\">\n"
           "<input type=\"submit\" name=\"cmdFind\" value=\"Find\">\n"
           "</form>\n";
}

} // namespace

std::string SearchPage(std::string_view countryCode, std::string_view countryName, FormMethod method)
{
    const std::string code = AttributeEscape(countryCode);
    // An empty name means an unknown country, and the code stands in for it in both heading and
    // title.
    const std::string name = HtmlEscape(countryName.empty() ? countryCode : countryName);
    std::string out;
    Head(out, "Town Lookup - " + std::string(countryName.empty() ? countryCode : countryName));
    Banner(out);
    out += "<h1>Find a town in " + name + "</h1>\n";
    out += "<table class=\"searchbox\"><tr><td>\n";
    SearchForm(out, code, method);
    // The 200 in this text is typed by hand, as it is in kCutOffNotice; change both along with
    // kMaxTowns.
    out += "</td></tr>\n"
           "<tr><td class=\"hint\">Type the start of the name followed by *, for example ber*. "
           "At most 200 towns are listed.</td></tr></table>\n";
    Footer(out);
    return out;
}

// BreakResultPage later searches this page for the heading, the table's opening tag, the start of
// each row, the notice and the footer paragraph. Changing how any of these is written here means
// changing it there.
std::string ResultPage(std::string_view countryCode, std::string_view countryName,
                       std::string_view searchText, const SearchResult& result, std::optional<FormMethod> searchAgain,
                       const NameDisplay& display)
{
    std::string out;
    // Only a starting size: 200 towns reserve 512 + 32000 = 32512 bytes, and a longer page still
    // grows.
    out.reserve(512 + result.towns.size() * 160);
    const std::string name = HtmlEscape(countryName.empty() ? countryCode : countryName);
    Head(out, "Town Lookup - " + std::string(countryName.empty() ? countryCode : countryName));
    Banner(out);
    out += "<h1>Towns in " + name + "</h1>\n<p class=\"query\">Search: <b>";
    out += HtmlEscape(searchText);
    out += "</b> - " + std::to_string(result.towns.size()) + " towns listed. "
           "<a href=\"selecttown.asp?CountryID=" + AttributeEscape(countryCode) +
           "&amp;loc=Unspecified\">New search</a></p>\n";
    out += "<table class=\"towns\">\n<tr><th>Town</th><th>Region</th><th>Latitude</th>"
           "<th>Longitude</th><th>Altitude</th><th>Time zone</th></tr>\n";
    for (const Town* t : result.towns) {
        out += "<tr><td>";
        // The town cell bypasses Cell because its markup may hold a line break tag, which Cell
        // would escape into visible text. AppendCellMarkup escapes the names itself.
        AppendCellMarkup(out, CellOf(*t, display));
        out += "</td>";
        if (!t->region.empty())
            Cell(out, t->region);
        Cell(out, t->latitude);
        Cell(out, t->longitude);
        Cell(out, t->altitude);
        Cell(out, t->timeZone);
        out += "</tr>\n";
    }
    out += "</table>\n";
    // The notice must follow the table's end directly, since WithoutTownTable removes it only
    // there.
    if (result.cutOff) {
        out += "<p class=\"notice\">";
        out += kCutOffNotice;
        out += " - type more letters to narrow the search.</p>\n";
    }
    if (searchAgain) {
        // After the town table, outside any table: the table count stays.
        out += "<div class=\"again\">\n";
        SearchForm(out, AttributeEscape(countryCode), *searchAgain);
        out += "</div>\n";
    }
    Footer(out);
    return out;
}

} // namespace kestrine::site
