// The complete harvest's town set, the folding it orders by, its settings, and
// what its order reads of a result table's rows.

#include "harvest/run/CountryHarvest.h"
#include "harvest/run/CountrySearch.h"
#include "harvest/run/HarvestMode.h"
#include "harvest/rules/ResultRows.h"
#include "harvest/rules/TownNameFolding.h"
#include "harvest/schedule/TownSet.h"

#include "SearchPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace kestrine;

TEST(TownNameFolding, Cases)
{
    const struct {
        const char16_t* name;
        const char16_t* folded;
    } cases[] = {
        {u"Orléans", u"orleans"},
        {u"Łódź", u"lodz"},
        {u"Straße", u"strasse"},
        {u"L'Haÿ-les-Roses", u"l'hay-les-roses"},
        {u"Þorlákshöfn", u"thorlakshofn"},
        {u"Œuilly", u"oeuilly"},
        {u"İstanbul", u"istanbul"},
        {u"Орёл", u"орел"},
        {u"서울", u"서울"}, // syllables stay whole
        {u"San Juan 2", u"san juan 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldTownName(QString::fromUtf16(c.name)), QString::fromUtf16(c.folded))
            << QString::fromUtf16(c.name).toStdString();
}

namespace {

TownRecord Town(const QString& name, double latitude, double longitude, const QString& region = "R",
                double altitude = 0)
{
    return {"XX", "Country", region, name, latitude, longitude, altitude};
}

QStringList Names(const QList<TownRecord>& towns)
{
    QStringList names;
    for (const TownRecord& t : towns)
        names.append(QStringLiteral("%1 %2 %3 %4").arg(t.town).arg(t.latitude).arg(t.longitude).arg(t.region));
    return names;
}

} // namespace

TEST(TownSet, EachTownOnceInAnOrderThatIgnoresArrival)
{
    QList<TownRecord> arrivals{
        Town("Zell", 1, 1),   Town("Ängelholm", 2, 2), Town("Aachen", 3, 3),
        Town("Zell", 1, 2),   // same name elsewhere: another town
        Town("Zell", 1, 1, "A"), // the same town again, seen with another region
        Town("aachen", 3, 3), // another spelling: another town
        Town("Aachen", 3, 3),
    };
    const QStringList expected{"Aachen 3 3 R", "aachen 3 3 R", "Ängelholm 2 2 R", "Zell 1 1 A", "Zell 1 2 R"};
    std::sort(arrivals.begin(), arrivals.end(),
              [](const TownRecord& a, const TownRecord& b) { return a.region + a.town < b.region + b.town; });
    do {
        TownSet set;
        for (const TownRecord& town : arrivals)
            set.add(town);
        ASSERT_EQ(Names(set.ordered()), expected);
    } while (std::next_permutation(arrivals.begin(), arrivals.end(), [](const TownRecord& a, const TownRecord& b) {
        return a.region + a.town < b.region + b.town;
    }));
}

TEST(TownSet, StateReadsBackExactly)
{
    const QList<TownRecord> towns{Town("Tab\there", 1.0 / 3, -0.1), Town("Line\nbreak \\ back", 89.999999999999, 1e-9),
                                  Town("Köln", 50.93333, 6.95, "Nordrhein-Westfalen", 53),
                                  Town("Edge", -90, 180, "", -1e300)};
    TownSet set;
    QByteArray appended; // as a run appends each new town after a search
    for (const TownRecord& town : towns)
        if (set.add(town))
            appended += TownSet::Encode(town);
    EXPECT_FALSE(set.add(towns.front()));

    for (const QByteArray& state : {set.saveState(), appended}) {
        TownSet restored;
        ASSERT_TRUE(restored.restoreState(state));
        const QList<TownRecord> a = set.ordered(), b = restored.ordered();
        ASSERT_EQ(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].town, b[i].town);
            EXPECT_EQ(a[i].region, b[i].region);
            EXPECT_EQ(a[i].countryCode, b[i].countryCode);
            EXPECT_EQ(a[i].countryName, b[i].countryName);
            EXPECT_EQ(a[i].latitude, b[i].latitude);
            EXPECT_EQ(a[i].longitude, b[i].longitude);
            EXPECT_EQ(a[i].altitude, b[i].altitude);
        }
    }
    for (const QByteArray& bad : {QByteArray("XX\tC\tR\tT\t1\t2\n"), QByteArray("XX\tC\tR\tT\t1\tx\t3\n"),
                                  QByteArray("XX\tC\tR\tT\\q\t1\t2\t3\n")}) {
        TownSet kept = set;
        EXPECT_FALSE(kept.restoreState(bad));
        EXPECT_EQ(kept.size(), set.size());
    }
}

TEST(HarvestModeSetting, StoredTextReadsBack)
{
    for (HarvestMode mode : {HarvestMode::Default, HarvestMode::Complete})
        EXPECT_EQ(HarvestModeFromText(HarvestModeText(mode)), mode);
    for (const char* text : {"", "complete?", "1", "Full"})
        EXPECT_EQ(HarvestModeFromText(text), HarvestMode::Default) << text;
    EXPECT_EQ(HarvestModeFromText(" complete "), HarvestMode::Complete);

    const struct {
        const char* text;
        int connections;
    } cases[] = {{"4", 4}, {"", 1}, {"x", 1}, {"0", 1}, {"-3", 1}, {"9", 8}, {" 8 ", 8}, {"2.5", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ConnectionsFromText(c.text), c.connections) << c.text;
}

namespace {

// The queries a scheduler hands out after its top-level page came back.
std::set<QString> QueriesAfterTopLevel(SearchScheduler& scheduler, const QStringList& rows)
{
    EXPECT_EQ(scheduler.next(), QString("*"));
    scheduler.finished(SearchPage::Of("*", rows, true).outcome());
    std::set<QString> queries;
    while (const std::optional<QString> query = scheduler.next())
        queries.insert(*query);
    return queries;
}

} // namespace

TEST(CompleteHarvestCountries, ShareWhatOneShowedOfTheSiteWithinARun)
{
    // Rows in folded order that code-point order forbids ("ab" before "Ac")
    // show the site's order; rows alike in case ("Da", "De", "Do") do not.
    const QStringList showsOrder{"Aa", "ab", "Ac"};
    const QStringList inBothOrders{"Da", "De", "Do"};
    const std::unique_ptr<CountryHarvest> run = CountryHarvest::Make(HarvestMode::Complete, 4, {});
    // One country's order is made while another's is searched (the run searches ahead).
    const std::unique_ptr<SearchScheduler> alongside = run->newScheduler();
    QueriesAfterTopLevel(*run->newScheduler(), showsOrder);

    // The run's other countries trust their first page: "a*" to "c*" are on it.
    const std::unique_ptr<SearchScheduler> after = run->newScheduler();
    for (const auto& [scheduler, made] : {std::pair(alongside.get(), "before"), std::pair(after.get(), "after")}) {
        const std::set<QString> next = QueriesAfterTopLevel(*scheduler, inBothOrders);
        EXPECT_FALSE(next.count("a*") || next.count("c*")) << "made " << made;
        EXPECT_TRUE(next.count("d*") && next.count("z*")) << "made " << made;
    }
    // Another run learns anew: that page may be in code-point order, and "a*" may follow "Do".
    const std::set<QString> fresh =
        QueriesAfterTopLevel(*CountryHarvest::Make(HarvestMode::Complete, 4, {})->newScheduler(), inBothOrders);
    EXPECT_TRUE(fresh.count("a*") && fresh.count("c*"));
}

TEST(CompleteHarvestCountries, TheOrderReadsTheTownCellsAsTheTableShowsThem)
{
    // The site sorts "san<br>pedro" as "san pedro": the page is in its folded
    // order (not in code-point order), and the refinements before "s" are on
    // it. Read as the town's cleaned name ("sanpedro", after "Sana") the row
    // stands out of place and the page tells nothing.
    QList<RowCells> cells;
    for (const char* town : {"Ab", "san\npedro", "Sana"})
        cells.append({6, {town, "R", "1", "2", "3"}});
    SearchResult page;
    page.job.query = QStringLiteral("*");
    page.rows = ReadResultRows(cells);
    page.cutOffNotice = true;

    const std::unique_ptr<CountryHarvest> harvest = CountryHarvest::Make(HarvestMode::Complete, 1, {});
    const std::shared_ptr<CountrySearch> country = CountrySearch::Make(*harvest, "XX", "X", std::nullopt, {});
    ASSERT_EQ(country->nextAhead(), QString("*"));
    country->keepAhead(page);
    std::set<QString> queries;
    while (const std::optional<QString> query = country->nextAhead())
        queries.insert(*query);
    EXPECT_FALSE(queries.count("a*") || queries.count("r*"));
    EXPECT_TRUE(queries.count("s*") && queries.count("z*"));
}
