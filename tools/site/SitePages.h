#pragma once

// The site's pages as HTML text. The facts a client relies on: the index
// links "selecttown.asp?CountryID=XX"; the search page's first form holds
// "Search", "CountryID" and then the submit button; the result page lists the
// towns in its third table, header row first; a cut search says so.

#include "site/Gazetteer.h"
#include "site/TownCell.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrine::site {

inline constexpr std::size_t kMaxTowns = 200;
inline constexpr std::string_view kCutOffNotice = "cut-off after 200 towns";

enum class FormMethod { Get, Post };

// Escapes &, < and > for element content; AttributeEscape also the double quote.
std::string HtmlEscape(std::string_view text);
std::string AttributeEscape(std::string_view text);

std::string CountryIndexPage(const Gazetteer& gazetteer);
// `countryName` may be empty for a code the site does not know.
std::string SearchPage(std::string_view countryCode, std::string_view countryName, FormMethod method);
// With searchAgain, the page carries the search form again after its table.
std::string ResultPage(std::string_view countryCode, std::string_view countryName,
                       std::string_view searchText, const SearchResult& result,
                       std::optional<FormMethod> searchAgain = std::nullopt, const NameDisplay& display = {});

} // namespace kestrine::site
