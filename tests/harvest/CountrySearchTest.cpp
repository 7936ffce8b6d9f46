// A country searched ahead: its pages and a failure wait in memory until it
// begins, and nothing of it reaches the folder before then.

#include "harvest/files/HarvestJournal.h"
#include "harvest/run/CountryHarvest.h"
#include "harvest/run/CountrySearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Takes one country through its life with made-up pages in place of a site's answers: searched
// ahead, failed, begun, and then written to its part file. PageOf builds the answer that a search
// would bring, tied to the country that asked. The checks follow the order of the calls, since
// failedAhead has a different outcome before and after begin.
SearchResult PageOf(const std::shared_ptr<CountrySearch>& country, const QString& query, const QStringList& towns)
{
    SearchResult result{SearchJob{country->code(), query, 0, country}, {}, false};
    for (const QString& name : towns) {
        TownRecord town;
        town.town = name;
        town.townCell = name;
        result.rows.rows << town;
    }
    return result;
}

} // namespace

TEST(CountrySearchAhead, PagesAndAFailureWaitForTheBeginAndNothingIsWrittenBefore)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.path() + u'/';
    HarvestJournal journal(path);
    // Each line is just the town's name, so the part file checked at the end can be spelled out by
    // hand.
    const std::unique_ptr<CountryHarvest> harvest =
        CountryHarvest::Make(HarvestMode::Default, 1, [](const TownRecord& town) { return town.town; });
    const LinesOrigin origin{QStringLiteral("%County%"), QStringLiteral("http://127.0.0.1/")};
    const std::shared_ptr<CountrySearch> country =
        CountrySearch::Make(*harvest, QStringLiteral("QZ"), QStringLiteral("Qzland"), std::nullopt, origin);

    ASSERT_EQ(country->nextAhead(), QStringLiteral("a*"));
    EXPECT_EQ(country->nextAhead(), std::nullopt) << "one search at a time: the order waits for a*";
    country->keepAhead(PageOf(country, QStringLiteral("a*"), {QStringLiteral("Aalen"), QStringLiteral("Aue")}));
    ASSERT_EQ(country->nextAhead(), QStringLiteral("b*"));
    // True means that the country took the failure to itself; the same call after begin gives
    // false.
    EXPECT_TRUE(country->failedAhead(SearchJob{QStringLiteral("QZ"), QStringLiteral("b*"), 0, country},
                                     QStringLiteral("the site failed")));
    // A page that still comes after the failure is not kept: the country fails when it begins.
    country->keepAhead(PageOf(country, QStringLiteral("b*"), {QStringLiteral("Bonn")}));

    EXPECT_FALSE(country->begun());
    EXPECT_FALSE(journal.entry(QStringLiteral("QZ")));
    // Only names with QZ in them are looked at, since the journal may keep files of its own here.
    EXPECT_TRUE(QDir(path).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("QZ")).isEmpty());

    country->begin(journal, path, origin);
    ASSERT_TRUE(country->begun());
    ASSERT_TRUE(journal.entry(QStringLiteral("QZ"))) << "the fresh state is recorded at the begin";
    EXPECT_FALSE(country->failedAhead(SearchJob{QStringLiteral("QZ"), QStringLiteral("c*"), 0, country},
                                      QStringLiteral("late")))
        << "a failure of a begun country is the run's";

    // Two pages were handed over, but Bonn's came after the failure, so only Aalen and Aue are
    // left.
    const std::vector<CountrySearch::Page> pages = country->takeWaitingPages();
    ASSERT_EQ(pages.size(), 1u) << "only the page before the failure";
    EXPECT_EQ(pages[0].after.upcoming, QStringLiteral("b*")) << "each page keeps the order's state right after it";
    ASSERT_TRUE(country->failure());
    EXPECT_EQ(country->failure()->job.query, QStringLiteral("b*"));
    EXPECT_EQ(country->failure()->reason, QStringLiteral("the site failed"));

    const QList<TownRecord> towns = country->take(pages[0].result);
    ASSERT_EQ(towns.size(), 2);
    // PageOf sets neither field, so take has filled both in from the country.
    EXPECT_EQ(towns[1].countryCode, QStringLiteral("QZ"));
    EXPECT_EQ(towns[1].countryName, QStringLiteral("Qzland"));
    // The state passed is the page's own, from right after a*, and so the journal names b*, the
    // search that failed, as the next one.
    country->endSearch(pages[0].after.state, pages[0].after.upcoming);
    QFile part(path + QStringLiteral("QZ.txt.part"));
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    EXPECT_EQ(part.readAll(), QByteArray("Aalen\r\nAue\r\n"));
    EXPECT_EQ(journal.entry(QStringLiteral("QZ"))->towns, 2);
    EXPECT_EQ(journal.entry(QStringLiteral("QZ"))->nextQuery, QStringLiteral("b*"));
    country->fail();
}
