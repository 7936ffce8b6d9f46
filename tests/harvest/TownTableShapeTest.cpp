// Telling the site's town table from a table that is not one: learned from
// the first page with towns, measured on the pages after it.

#include "harvest/rules/TownTableShape.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

const QStringList kHeader = {"Town", "Region", "Latitude", "Longitude", "Altitude", "Time zone"};

RowCells Row(QStringList cells, int cellCount = -1)
{
    RowCells row;
    row.cellCount = cellCount < 0 ? int(cells.size()) : cellCount;
    if (row.cellCount >= 5) {
        cells.resize(row.cellCount >= 6 ? 5 : 4);
        row.texts = cells;
    }
    return row;
}

const RowCells kTown = Row({"Aach", "Baden", "47.8", "8.85", "430", "Europe/Berlin"});
const RowCells kNoRegion = Row({"Aba", "1.5", "-2.25", "12", "Africa/Lagos"});

TownTablePage Page(QList<RowCells> rows, QStringList header = kHeader)
{
    TownTablePage page;
    page.header = std::move(header);
    page.rows = std::move(rows);
    return page;
}

TEST(TownTableShape, NumbersAsTheReadingRuleStartsThem)
{
    for (const char* text : {"1", "-2", "+ 3", " .5", "\t4 m", "0.0"})
        EXPECT_TRUE(HoldsNumber(QString::fromUtf8(text))) << text;
    for (const char* text : {"", "m 4", "Europe/Berlin", "-", ".", "x1"})
        EXPECT_FALSE(HoldsNumber(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(LooksLikeTownRow(kTown));
    EXPECT_TRUE(LooksLikeTownRow(kNoRegion));
    EXPECT_FALSE(LooksLikeTownRow(Row({"Home", "Countries", "Help", "About", "Search"})));
    EXPECT_FALSE(LooksLikeTownRow(Row({"Aach", "Baden", "47.8"}, 3)));
}

TEST(TownTableShape, AfterTheFirstPageWithTownsOnlyPagesLikeItAreResultPages)
{
    TownTablePage cut = Page({kTown, Row({"Bo"}, 1)});
    cut.tableClosed = false;
    cut.pageClosed = false;
    TownTablePage pageCut = Page({kTown});
    pageCut.pageClosed = false;
    const struct {
        const char* name;
        TownTablePage page;
        bool resultPage;
    } cases[] = {
        {"more towns", Page({kTown, kTown, kNoRegion}), true},
        {"an empty result: the header alone", Page({}), true},
        {"a footer row of few cells ends the table", Page({kTown, Row({"Total: 1"}, 1)}), true},
        {"the header carries the query in one cell",
         Page({kTown}, {"Towns: b*", "Region", "Latitude", "Longitude", "Altitude", "Time zone"}), true},
        {"a navigation table in its place", Page({}, {"A", "B", "C", "D"}), false},
        {"the footer in its place", Page({}, {"Town data: GeoNames (CC BY 4.0)."}), false},
        {"no row at all", Page({}, {}), false},
        {"cut off inside the table", cut, false},
        {"cut off after the table", pageCut, false},
        {"an altitude left out", Page({Row({"Au", "Baden", "47.5", "8.5", " ", "tz"})}), true},
        {"a latitude that is no number", Page({Row({"Aach", "Baden", "n/a", "8.85", "430", "tz"})}), false},
        {"a row of the other kind reads its own way at first", Page({kNoRegion, kNoRegion}), true},
    };
    for (const auto& c : cases) {
        TownTableShape shape;
        ASSERT_EQ(shape.mismatch(Page({kTown, kTown})), std::nullopt);
        ASSERT_TRUE(shape.learned());
        const std::optional<QString> why = shape.mismatch(c.page);
        EXPECT_EQ(!why.has_value(), c.resultPage) << c.name << ": " << why.value_or(QString()).toStdString();
    }
}

TEST(TownTableShape, BeforeAnythingIsLearnedOnlyTownsElsewhereTell)
{
    TownTableShape shape;
    EXPECT_EQ(shape.mismatch(Page({}, {"A", "B"})), std::nullopt) << "can be an empty result";
    EXPECT_FALSE(shape.learned());
    TownTablePage moved = Page({}, {"A", "B"});
    moved.laterTableHoldsTowns = true;
    const std::optional<QString> why = shape.mismatch(moved);
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->contains(QStringLiteral("later table"))) << why->toStdString();
    EXPECT_FALSE(shape.learned());

    // A cell empty in a row of the first page is not asked for later.
    EXPECT_EQ(shape.mismatch(Page({kTown, Row({"Abt", "Baden", "47.1", "8.1", "", "tz"})})), std::nullopt);
    EXPECT_EQ(shape.mismatch(Page({Row({"Au", "Baden", "47.5", "8.5", "", "tz"})})), std::nullopt);
    // Only the number cells count: a region that is a number in one country is a name in the next.
    shape.forget();
    EXPECT_EQ(shape.mismatch(Page({Row({"Bodden Town", "00", "19.28", "-81.25", "6", "America/Cayman"})})),
              std::nullopt);
    EXPECT_EQ(shape.mismatch(Page({Row({"Balzers", "Balzers", "47.07", "9.5", "451", "Europe/Vaduz"})})),
              std::nullopt);
    // Cells left out on the first page may hold anything later, numbers only where they held some.
    shape.forget();
    EXPECT_EQ(shape.mismatch(Page({Row({"Aa", "", "1", "2", "", "tz"}), Row({"Ab", "", "1", "2", "3", "tz"})})),
              std::nullopt);
    EXPECT_EQ(shape.mismatch(Page({Row({"Ac", "Baden", "1", "2", "", "tz"})})), std::nullopt);
    EXPECT_TRUE(shape.mismatch(Page({Row({"Ad", "Baden", "1", "2", "high", "tz"})})));
    // A page not closed by a site whose first page was not closed either.
    shape.forget();
    TownTablePage open = Page({kTown});
    open.pageClosed = false;
    EXPECT_EQ(shape.mismatch(open), std::nullopt);
    EXPECT_EQ(shape.mismatch(open), std::nullopt);
}

} // namespace
} // namespace kestrine
