/*
 * Turns table rows into town records in one pass from the top, carrying the last region down to
 * the five-cell rows that lack one.
 */
#include "harvest/rules/ResultRows.h"

#include "harvest/rules/NumberRules.h"
#include "harvest/rules/TownCleaning.h"
#include "platform/core/TrimSpaces.h"

namespace kestrine {

ResultRows ReadResultRows(const QList<RowCells>& rows)
{
    ResultRows out;
    out.rows.reserve(rows.size());
    QString lastRegion;
    for (const RowCells& row : rows) {
        const int first = row.cellCount >= 6 ? 2 : 1; // index of the latitude cell
        // With six cells the altitude sits at index 4, so five texts are needed; with five cells,
        // four do. The first row that falls short also drops those below it.
        if (row.cellCount <= 4 || row.texts.size() < first + 3) {
            out.endedEarly = true;
            break;
        }
        if (row.cellCount >= 6) {
            lastRegion = TrimSpaces(row.texts.at(1));
        }
        TownRecord r;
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

} // namespace kestrine
