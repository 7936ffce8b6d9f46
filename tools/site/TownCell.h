#pragma once

// How a result page shows a town's name. Real sites show some names otherwise
// than the name they sort and match by: a line break inside a multi-word name
// ("San<br>Pedro", which a page's text reads as "SanPedro"), or an alias
// appended ("Gdańsk (Danzig)"). Which towns get either follows from their id
// alone, so that every run of the site serves the same pages.

#include "site/Gazetteer.h"

#include <string>
#include <string_view>

namespace kestrine::site {

struct NameDisplay {
    bool lineBreaks = false;  // in some multi-word names the first space becomes a line break
    bool aliases = false;     // some names get " (alternate name)" appended
    unsigned sharePercent = 10; // of the towns that can take a variation, how many get it (each kind apart)
};

// The parts of a town's name cell.
struct TownCell {
    std::string_view first;  // the whole name, or its part before the line break
    std::string_view second; // the part after the line break
    bool lineBreak = false;
    std::string_view alias;  // empty when none is appended
};

TownCell CellOf(const Town& town, const NameDisplay& display);

// The cell's content as markup.
void AppendCellMarkup(std::string& out, const TownCell& cell);

// The cell's text as a page reader gets it once line breaks are dropped:
// "San<br>Pedro (Alias)" reads "SanPedro (Alias)".
std::string ReadText(const TownCell& cell);

} // namespace kestrine::site
