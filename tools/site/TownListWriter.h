#pragma once

// Lists every town the way the site's result pages show it, for a benchmark
// to tell which towns a harvest found.

#include "site/Gazetteer.h"
#include "site/TownCell.h"

#include <string>

namespace kestrine::site {

// One line per town, in the gazetteer's order, ending in LF:
// code TAB name as a page reader gets it (TownCell's ReadText) TAB latitude TAB longitude.
// Throws std::runtime_error on failure.
void WriteTownList(const std::string& path, const Gazetteer& gazetteer, const NameDisplay& display);

} // namespace kestrine::site
