#pragma once

// Telling a result page from a page that is not one, on any site: a run
// learns what the site's town table looks like from its first result page
// with towns (the header row, whether the table and the page close as they
// should, which cells hold numbers) and measures every later page by it. A
// page that does not look like it (a table put before the town table, the
// town table gone, a page cut short) is a failed answer, never an empty one.

#include "harvest/rules/ResultRows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace kestrine {

// What a result page shows of its third table, and around it.
struct TownTablePage {
    QStringList header;            // row 0's cell texts; none when the table has no row
    QList<RowCells> rows;          // from row 1 on, as TableRowCells reads them
    bool tableClosed = true;       // the table's own end tag stands in the page
    bool pageClosed = true;        // so does the body's
    bool laterTableHoldsTowns = false; // a table after it has rows that look like towns
};

// Whether a text starts as a number does by the number reading rule (blanks
// ignored, an optional sign, then a digit or a period and a digit).
bool HoldsNumber(const QString& text);
// A row that reads as a town wherever it stands: five cells or more, the
// latitude and longitude cells hold numbers, the altitude cell one or nothing.
bool LooksLikeTownRow(const RowCells& row);

class TownTableShape {
public:
    // Empty when the page's table can be the site's town table, else why it
    // is not. The first page with towns teaches the shape; until then, only a
    // page whose towns stand in another table is refused.
    std::optional<QString> mismatch(const TownTablePage& page);
    bool learned() const { return learned_.has_value(); }
    void forget() { learned_.reset(); }

private:
    struct Learned {
        QStringList header;
        bool tableClosed = true;
        bool pageClosed = true;
        // Of rows with exactly 5 cells ([0]) and with 6 or more ([1]): the
        // number cells (bits) that held numbers in the rows of that kind seen
        // first; none until a row of that kind is seen.
        std::array<std::optional<unsigned>, 2> numberCells;
    };
    // The row's latitude, longitude and altitude cells that hold numbers
    // (with blankCounts: or nothing at all).
    static unsigned NumberCellsOf(const RowCells& row, bool blankCounts = false);
    std::optional<QString> rowMismatch(Learned& learned, const TownTablePage& page) const;

    std::optional<Learned> learned_;
};

} // namespace kestrine
