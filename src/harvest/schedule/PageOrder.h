#pragma once

// Whether a cut-off page shows the first towns of its prefix in the site's
// folded order, and so which refinements it already holds. Some rows show a
// name other than the one the site sorts by: a line break inside the name
// (for a space, mostly: "San<br>Pedro"), an alias appended ("Gdańsk
// (Danzig)"). Such a row is set aside where another reading of it fits its
// place; any other row out of order makes the page unordered. A site that
// orders its rows otherwise (by plain code point, say) shows rows that no
// such reading puts in place, unless all of them share one case and accent
// where they differ: such a page is in both orders, and shows neither.

#include "harvest/schedule/SiteFolding.h"

#include <QString>

#include <vector>

namespace kestrine {

struct PageRow {
    QString cell;         // the town cell's text as read, line breaks kept
    QString name;         // cleaned, a line break read as a space
    SiteFolding::Key key; // the name as the site compares it, as far as learned
};

// The row of a town cell's text.
PageRow ReadPageRow(const QString& cell, const SiteFolding& folding);

struct PageOrder {
    bool ordered = false;
    // The smallest character the page's last row may have after the prefix,
    // whichever name it stands for; 0: the row may be the prefix itself.
    // Refinements with a smaller character are complete on the page.
    char32_t lastNext = 0;
    bool oneName = false; // ordered, and every row is the prefix itself
    // Ordered, and the names as shown are in plain code-point order as well
    // ("Da", "De", "Do"): on a site that sorts so, "de …" may follow "Do".
    bool codePointToo = false;
    // The first character of the last row's name as shown (the smallest of its
    // readings): in code-point order, names that start below it are on the page.
    char32_t lastShownFirst = 0;
};

// The name without an appended "(…)" ("Gdańsk (Danzig)" → "Gdańsk"); empty
// when it has none.
QString WithoutAppendedAlias(const QString& name);

// What else a row may stand for: its name as our folding compares it (while
// the site's folding of a character in it is not known), with its line breaks
// joined (a break inside a word), or without an appended "(…)".
std::vector<SiteFolding::Key> OtherReadings(const PageRow& row, const SiteFolding& folding);

// Whether two rows in a row are in folded order and not in plain code-point
// order, whichever name each stands for ("ab", "Ac"): the site does not sort
// by code point.
bool ShowsFoldedOrder(const std::vector<PageRow>& rows);

PageOrder ReadPageOrder(const std::vector<PageRow>& rows, const SiteFolding::Key& prefix,
                        const SiteFolding& folding);

} // namespace kestrine
