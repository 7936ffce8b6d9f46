#pragma once

// A result page as a test's site answers it: it holds the rows that the
// search order reads, so that they outlive the outcome handed to it.

#include "harvest/schedule/SearchScheduler.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrine {

struct SearchPage {
    QString query;
    QList<TownRecord> rows;
    bool cutOff = false;

    // A row of which only the town cell is read.
    void addCell(QString cell)
    {
        TownRecord row;
        row.townCell = std::move(cell);
        rows.append(std::move(row));
    }
    SearchOutcome outcome() const { return {query, rows, cutOff}; }

    // A page whose rows show these town cells.
    static SearchPage Of(QString query, const QStringList& cells, bool cutOff)
    {
        SearchPage page{std::move(query), {}, cutOff};
        for (const QString& cell : cells)
            page.addCell(cell);
        return page;
    }
};

} // namespace kestrine
