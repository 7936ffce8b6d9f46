#pragma once

// Reading a result table: the rows after the header row, each by its number of
// cells. A pure function of the cells' rendered texts, so that the rules can be
// checked without a page engine (fetch/ResultTable.h reads them off one).

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrine {

// One table row as the page shows it: how many cells it has and the rendered
// text of the first five (the only ones ever read).
struct RowCells {
    int cellCount = 0;
    QStringList texts;
};

struct ResultRow {
    QString townCell; // the town cell as read, before cleaning
    QString town;     // cleaned
    QString region;
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
};

struct ResultRows {
    QList<ResultRow> rows;
    bool endedEarly = false; // a row of four cells or fewer ended the table
};

// 6 or more cells: town, region, latitude, longitude, altitude. Exactly 5: the
// region is the last one read in this table (empty at first). 4 or fewer: the
// reading ends at that row.
ResultRows ReadResultRows(const QList<RowCells>& rows);

} // namespace kestrine
