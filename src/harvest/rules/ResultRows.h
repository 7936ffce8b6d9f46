#pragma once

// Reading a result table: the rows after the header row, each by its number of
// cells. A pure function of the cells' rendered texts, so that the rules can be
// checked without a page engine (fetch/ResultTable.h reads them off one).
// Each row read is the town record that goes on to the list and the file.

#include "harvest/rules/TownRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrine {

// One table row as the page shows it, before the row rules: how many cells it
// has and the rendered text of the first five (the only ones ever read).
struct RowCells {
    int cellCount = 0;
    QStringList texts;
};

struct ResultRows {
    // In page order; their country is left to the country that takes the page.
    QList<TownRecord> rows;
    bool endedEarly = false; // a row of four cells or fewer ended the table
};

// 6 or more cells: town, region, latitude, longitude, altitude. Exactly 5: the
// region is the last one read in this table (empty at first). 4 or fewer: the
// reading ends at that row.
ResultRows ReadResultRows(const QList<RowCells>& rows);

} // namespace kestrine
