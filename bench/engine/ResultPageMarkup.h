#pragma once

// A result page shaped like the town-lookup site's: a banner with a nested table, the
// search line, the towns table with a header row and n town rows (some without a
// region cell), the cut-off notice and a footer form.

#include <string>

namespace kestrine::bench {

inline std::string ResultPageMarkup(int rows)
{
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Town Lookup - Germany</title>\n"
        "<style>\nbody{font-family:Verdana,Arial,sans-serif;font-size:13px;margin:0}\n"
        ".towns td,.towns th{border:1px solid #999;padding:2px 6px}\n</style>\n</head>\n<body>\n"
        "<table class=\"banner\" cellspacing=\"0\"><tr>\n<td class=\"logo\"><a href=\"/\">Town Lookup</a></td>\n"
        "<td class=\"menu\"><table class=\"nav\"><tr><td><a href=\"countries.aspx\">Countries</a></td>"
        "<td><a href=\"help.asp\">Help</a></td><td><a href=\"about.asp\">About</a></td></tr></table></td>\n"
        "</tr></table>\n<h1>Towns in Germany</h1>\n<p class=\"query\">Search: <b>b*</b> - 200 towns listed. "
        "<a href=\"selecttown.asp?CountryID=DE&amp;loc=Unspecified\">New search</a></p>\n"
        "<table class=\"towns\">\n<tr><th>Town</th><th>Region</th><th>Latitude</th><th>Longitude</th>"
        "<th>Altitude</th><th>Time zone</th></tr>\n";
    for (int i = 0; i < rows; ++i) {
        out += "<tr><td>B\xc3\xa4" "delstadt " + std::to_string(i) + "</td>";
        if (i % 17 != 5)
            out += "<td>Baden-W\xc3\xbcrttemberg</td>";
        out += "<td>48." + std::to_string(100000 + i * 37) + "</td><td>9." + std::to_string(200000 + i * 53) +
               "</td><td>" + std::to_string(200 + i) + "</td><td>Europe/Berlin</td></tr>\n";
    }
    out += "</table>\n<p class=\"notice\">cut-off after 200 towns</p>\n"
           "<hr>\n<form name=\"frmFeedback\" action=\"feedback.asp\" method=\"post\">\n"
           "Missing a town? <input type=\"text\" name=\"Town\" size=\"20\">\n<input type=\"submit\" value=\"Tell us\">\n"
           "</form>\n<p class=\"footer\">Town data: GeoNames (CC BY 4.0).</p>\n</body>\n</html>\n";
    return out;
}

} // namespace kestrine::bench
