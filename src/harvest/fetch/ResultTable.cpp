/*
 * Turns the third table of a page into plain rows and notes whether the table and the page were
 * closed in the source. Later tables are searched for towns only when the third shows none.
 */
#include "harvest/fetch/ResultTable.h"

#include "platform/PageEngine.h"

#include <algorithm>
#include <limits>

namespace kestrine {

QList<RowCells> TableRowCells(const HtmlElement& table)
{
    QList<RowCells> out;
    const QList<HtmlElement> rows = table.rows();
    out.reserve(rows.size());
    // Row 0 is the header, which ReadTownTablePage reads separately.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        RowCells row;
        // Cell 5 and later are never read, cell 4 only when there is a region cell.
        QStringList texts = rows.at(i).cellTexts(5, &row.cellCount);
        if (row.cellCount >= 5) {
            // Six cells or more keep five texts, and exactly five cells keep four; shorter rows
            // carry just their count.
            texts.resize(row.cellCount >= 6 ? 5 : 4);
            row.texts = std::move(texts);
        }
        // The short row is itself appended before the loop ends, so the row rules can see what
        // ended the table.
        const bool last = row.cellCount <= 4;
        out.append(std::move(row));
        if (last)
            break;
    }
    return out;
}

TownTablePage ReadTownTablePage(const QList<HtmlElement>& tables, const HtmlElement& body)
{
    TownTablePage page;
    const HtmlElement& table = tables.at(2);
    const QList<HtmlElement> rows = table.rows();
    if (!rows.isEmpty())
        page.header = rows.first().cellTexts(std::numeric_limits<int>::max());
    page.rows = TableRowCells(table);
    page.tableClosed = table.endTagInSource();
    page.pageClosed = !body.isNull() && body.endTagInSource();
    if (!std::any_of(page.rows.begin(), page.rows.end(), LooksLikeTownRow)) {
        for (qsizetype i = 3; i < tables.size() && !page.laterTableHoldsTowns; ++i) {
            const QList<RowCells> later = TableRowCells(tables.at(i));
            page.laterTableHoldsTowns = std::any_of(later.begin(), later.end(), LooksLikeTownRow);
        }
    }
    return page;
}

} // namespace kestrine
