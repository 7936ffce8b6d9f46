#include "harvest/rules/ResultRows.h"

#include "platform/PageEngine.h"

// Kept apart from the row rules: it needs the page engine, they do not.
namespace kestrine {

QList<RowCells> TableRowCells(const HtmlElement& table)
{
    QList<RowCells> out;
    const QList<HtmlElement> rows = table.rows();
    out.reserve(rows.size());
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
