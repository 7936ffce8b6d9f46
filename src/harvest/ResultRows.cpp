/*
 * Reads a result table in two steps: TableRowCells copies the cell texts out of the page, and
 * ReadResultRows makes towns of them without touching the page. Both stop at the first row of four
 * cells or fewer. TableRowCells still hands that row on, without texts, so that ReadResultRows can
 * set endedEarly.
 */
#include "harvest/ResultRows.h"

#include "harvest/NumberRules.h"
#include "harvest/TownCleaning.h"
#include "platform/core/TrimSpaces.h"
#include "platform/PageEngine.h"

namespace kestrine {

ResultRows ReadResultRows(const QList<RowCells>& rows)
{
    ResultRows out;
    out.rows.reserve(rows.size());
    QString lastRegion;
    for (const RowCells& row : rows) {
        const int first = row.cellCount >= 6 ? 2 : 1; // index of the latitude cell
        // The size test protects the three number reads below: with a region cell they reach index
        // 4, so five texts are needed.
        if (row.cellCount <= 4 || row.texts.size() < first + 3) {
            out.endedEarly = true;
            break;
        }
        if (row.cellCount >= 6) {
            lastRegion = TrimSpaces(row.texts.at(1));
        }
        ResultRow r;
        r.townCell = row.texts.at(0);
        r.town = CleanTown(TrimSpaces(r.townCell));
        r.region = lastRegion;
        r.latitude = ReadNumber(row.texts.at(first));
        r.longitude = ReadNumber(row.texts.at(first + 1));
        r.altitude = ReadNumber(row.texts.at(first + 2));
        out.rows.append(std::move(r));
    }
    return out;
}

QList<RowCells> TableRowCells(const HtmlElement& table)
{
    QList<RowCells> out;
    const QList<HtmlElement> rows = table.rows();
    out.reserve(rows.size());
    // Starts at 1, so the first row of the table is left out.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QList<HtmlElement> cells = rows.at(i).cells();
        RowCells row;
        row.cellCount = int(cells.size());
        if (row.cellCount >= 5) {
            // Cell 5 and later are never read, cell 4 only when there is a region cell.
            const int read = row.cellCount >= 6 ? 5 : 4;
            for (int c = 0; c < read; ++c)
                row.texts << cells.at(c).innerText();
        }
        const bool last = row.cellCount <= 4;
        out.append(std::move(row));
        if (last)
            break;
    }
    return out;
}

} // namespace kestrine
