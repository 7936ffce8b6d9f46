#include "harvest/rules/TownTableShape.h"

#include <algorithm>
#include <bit>

namespace kestrine {

namespace {

int KindOf(const RowCells& row)
{
    return row.cellCount >= 6 ? 1 : 0;
}

QString Shown(const QStringList& cells)
{
    return QStringLiteral("\"%1\"").arg(cells.join(QStringLiteral(" | ")));
}

bool SameHeader(const QStringList& seen, const QStringList& learned)
{
    // A cell may carry the query or a count; the columns stay.
    if (seen.size() != learned.size())
        return false;
    if (learned.size() <= 1)
        return seen == learned;
    qsizetype same = 0;
    for (qsizetype i = 0; i < seen.size(); ++i)
        same += seen.at(i).trimmed() == learned.at(i).trimmed() ? 1 : 0;
    return same * 2 >= learned.size();
}

// A value the site left out; it reads as 0 like any cell without a number.
bool IsBlank(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; });
}

} // namespace

bool HoldsNumber(const QString& text)
{
    qsizetype i = 0;
    auto skip = [&] {
        while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t' || text.at(i) == u'\n'))
            ++i;
    };
    skip();
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        ++i;
        skip();
    }
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        skip();
    }
    return i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9';
}

bool LooksLikeTownRow(const RowCells& row)
{
    if (row.cellCount < 5 || row.texts.size() < 4)
        return false;
    const int first = row.cellCount >= 6 ? 2 : 1; // latitude, longitude, altitude follow
    const QString altitude = row.texts.value(first + 2);
    return HoldsNumber(row.texts.value(first)) && HoldsNumber(row.texts.value(first + 1))
           && (IsBlank(altitude) || HoldsNumber(altitude));
}

unsigned TownTableShape::NumberCellsOf(const RowCells& row, bool blankCounts)
{
    // Only the cells read as numbers: a region may be a number in one country and a name in the next.
    const int first = row.cellCount >= 6 ? 2 : 1;
    unsigned cells = 0;
    for (int i = first; i < std::min<int>(first + 3, int(row.texts.size())); ++i)
        if (HoldsNumber(row.texts.at(i)) || (blankCounts && IsBlank(row.texts.at(i))))
            cells |= 1u << i;
    return cells;
}

std::optional<QString> TownTableShape::rowMismatch(Learned& learned, const TownTablePage& page) const
{
    for (qsizetype r = 0; r < page.rows.size(); ++r) {
        const RowCells& row = page.rows.at(r);
        if (row.cellCount < 5)
            break; // ends the table, as the reading rule says
        std::optional<unsigned>& expected = learned.numberCells[KindOf(row)];
        if (!expected) {
            expected = NumberCellsOf(row);
            continue;
        }
        const unsigned missing = *expected & ~NumberCellsOf(row, true);
        if (missing == 0)
            continue;
        const int cell = std::countr_zero(missing);
        return QStringLiteral("row %1 of its third table has \"%2\" in cell %3, where the site's town table "
                              "has a number")
            .arg(r + 1)
            .arg(row.texts.value(cell).left(40))
            .arg(cell);
    }
    return std::nullopt;
}

std::optional<QString> TownTableShape::mismatch(const TownTablePage& page)
{
    const bool towns = std::any_of(page.rows.begin(), page.rows.end(), LooksLikeTownRow);
    if (!towns && page.laterTableHoldsTowns)
        return QStringLiteral("its third table holds no towns, but a later table does (has the site's layout "
                              "changed?)");
    if (!learned_) {
        if (!towns)
            return std::nullopt; // an empty result, as far as anything tells
        Learned first{page.header, page.tableClosed, page.pageClosed, {}};
        // The cells that hold a number in some row of the first page and
        // nothing else (a number or a value left out) in all of them.
        std::array<unsigned, 2> some{0, 0};
        for (const RowCells& row : page.rows) {
            if (row.cellCount < 5)
                break;
            std::optional<unsigned>& cells = first.numberCells[KindOf(row)];
            cells = cells.value_or(~0u) & NumberCellsOf(row, true);
            some[KindOf(row)] |= NumberCellsOf(row);
        }
        for (int kind = 0; kind < 2; ++kind)
            if (first.numberCells[kind])
                *first.numberCells[kind] &= some[kind];
        learned_ = first;
        return std::nullopt;
    }
    Learned& learned = *learned_;
    if (!SameHeader(page.header, learned.header))
        return QStringLiteral("the header row of its third table reads %1, where the site's town table reads %2")
            .arg(Shown(page.header), Shown(learned.header));
    if (learned.tableClosed && !page.tableClosed)
        return QStringLiteral("its town table breaks off before its end, so the page was cut short");
    if (learned.pageClosed && !page.pageClosed)
        return QStringLiteral("the page breaks off before its end, so it was cut short");
    return rowMismatch(learned, page);
}

} // namespace kestrine
