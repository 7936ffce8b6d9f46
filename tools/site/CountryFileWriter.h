#pragma once

// Builds the shipped country file from the site's own index page, reading the
// links the way the program's country refresh reads them.

#include <string>
#include <utility>
#include <vector>

namespace kestrine::site {

// (code, name) of every country link in the page, in page order; "&nbsp;" in
// a name becomes a blank, nothing else is decoded.
std::vector<std::pair<std::string, std::string>> CountryLinks(const std::string& indexPage);

// Writes "code=name" lines ending in CR LF. Throws std::runtime_error on failure.
void WriteCountryFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& countries);

} // namespace kestrine::site
