#include "harvest/schedule/PageOrder.h"

#include "harvest/rules/TownCleaning.h"

#include <algorithm>

namespace kestrine {
namespace {

using Key = SiteFolding::Key;

bool StartsWith(const Key& text, const Key& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool HasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// The names a row may show other than its own: its line breaks joined (a
// break inside a word), or without an appended "(…)".
std::vector<QString> OtherNames(const PageRow& row)
{
    std::vector<QString> names;
    if (HasLineBreak(row.cell))
        names.push_back(CleanTown(row.cell));
    if (QString name = WithoutAppendedAlias(row.name); !name.isEmpty())
        names.push_back(std::move(name));
    return names;
}

// The names a row may stand for, as code points.
std::vector<std::u32string> CodePointNames(const PageRow& row)
{
    std::vector<std::u32string> all{row.name.toStdU32String()};
    for (const QString& name : OtherNames(row))
        all.push_back(name.toStdU32String());
    return all;
}

// Whether no reading of `first` sorts by code point before or with any of `second`.
bool CodePointForbids(const std::vector<std::u32string>& first, const std::vector<std::u32string>& second)
{
    return *std::min_element(first.begin(), first.end()) > *std::max_element(second.begin(), second.end());
}

// Whether some reading of each row puts them in plain code-point order.
bool InCodePointOrder(const std::vector<PageRow>& rows)
{
    std::vector<std::u32string> previous;
    for (const PageRow& row : rows) {
        std::vector<std::u32string> current = CodePointNames(row);
        if (!previous.empty() && CodePointForbids(previous, current))
            return false;
        previous = std::move(current);
    }
    return true;
}

} // namespace

QString WithoutAppendedAlias(const QString& name)
{
    if (!name.endsWith(u')'))
        return {};
    const qsizetype open = name.lastIndexOf(QStringLiteral(" ("));
    return open > 0 ? name.left(open) : QString();
}

std::vector<Key> OtherReadings(const PageRow& row, const SiteFolding& folding)
{
    std::vector<Key> readings;
    if (std::any_of(row.key.begin(), row.key.end(), [&](char32_t c) { return folding.uncertain(c); }))
        readings.push_back(SiteFolding::OursKey(row.name));
    for (const QString& name : OtherNames(row))
        readings.push_back(folding.key(name));
    return readings;
}

namespace {

char32_t NextAfter(const Key& key, std::size_t at)
{
    return key.size() > at ? key[at] : 0;
}

} // namespace

PageRow ReadPageRow(const QString& cell, const SiteFolding& folding)
{
    PageRow row;
    row.cell = cell;
    if (HasLineBreak(cell)) {
        QString spaced = cell;
        spaced.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        spaced.replace(u'\r', u' ');
        spaced.replace(u'\n', u' ');
        row.name = CleanTown(spaced);
    } else {
        row.name = CleanTown(cell);
    }
    row.key = folding.key(row.name);
    return row;
}

bool ShowsFoldedOrder(const std::vector<PageRow>& rows)
{
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i - 1].key < rows[i].key && CodePointForbids(CodePointNames(rows[i - 1]), CodePointNames(rows[i])))
            return true;
    return false;
}

PageOrder ReadPageOrder(const std::vector<PageRow>& rows, const Key& prefix, const SiteFolding& folding)
{
    PageOrder page;
    const Key* previous = nullptr;
    std::size_t last = rows.size();
    std::size_t first = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Key& key = rows[i].key;
        const Key* next = i + 1 < rows.size() ? &rows[i + 1].key : nullptr;
        auto fits = [&](const Key& k) { return StartsWith(k, prefix) && (!previous || *previous <= k); };
        // A row above the next one is out of place only when that next row fits.
        if (fits(key) && (!next || key <= *next || !fits(*next))) {
            previous = &key;
            last = i;
            first = std::min(first, i);
            continue;
        }
        const std::vector<Key> readings = OtherReadings(rows[i], folding);
        const bool explained = std::any_of(readings.begin(), readings.end(),
                                           [&](const Key& k) { return fits(k) && (!next || k <= *next); });
        if (!explained)
            return page;
    }
    if (last == rows.size())
        return page; // no row to go by

    page.ordered = true;
    page.codePointToo = InCodePointOrder(rows);
    if (page.codePointToo) {
        page.lastShownFirst = 0x10FFFF;
        for (const std::u32string& name : CodePointNames(rows.back()))
            page.lastShownFirst = std::min(page.lastShownFirst, name.empty() ? char32_t(0) : name.front());
    }
    const Key& lastKey = rows[last].key;
    page.oneName = rows[first].key == prefix && lastKey == prefix;
    const std::size_t at = prefix.size();
    char32_t lastNext = NextAfter(lastKey, at);
    // A character the site may yet turn out to fold as ours does may sort as that.
    if (lastNext != 0 && folding.uncertain(lastNext))
        lastNext = std::min(lastNext, folding.oursFirst(lastNext));
    for (const Key& reading : OtherReadings(rows[last], folding))
        if (StartsWith(reading, prefix))
            lastNext = std::min(lastNext, NextAfter(reading, at));
    page.lastNext = lastNext;
    return page;
}

} // namespace kestrine
