// The complete harvest's search order against a small in-memory site: the
// site matches a prefix of the folded name and lists at most `limit` rows, by
// default in folded-name order. A case passes when every town is reached,
// whether searches come back one at a time or several at once, and when the
// scheduler is saved and restored half-way.

#include "harvest/schedule/CompleteScheduler.h"
#include "harvest/rules/TownNameFolding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace kestrine;

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Folded: by folded name, as the local site lists rows. Reversed: the same
// rows listed backwards. Listed: the site's own order (the towns as given),
// which also decides which rows make the page.
enum class RowOrder { Folded, Reversed, Listed };

struct SiteModel {
    QStringList towns;
    qsizetype limit;
    RowOrder order;
    QString ignored; // characters the site drops from queries and names before matching

    SiteModel(QStringList towns, qsizetype limit = 3, RowOrder order = RowOrder::Folded, QString ignored = {})
        : towns(std::move(towns)), limit(limit), order(order), ignored(std::move(ignored))
    {
    }

    QString key(const QString& text) const
    {
        QString k = FoldTownName(text);
        for (QChar c : ignored)
            k.remove(c);
        return k;
    }

    SearchOutcome search(const QString& query) const
    {
        QString prefix = query;
        prefix.remove(u'*');
        prefix = key(prefix);
        QStringList matches;
        for (const QString& town : towns)
            if (key(town).startsWith(prefix))
                matches.append(town);
        if (order != RowOrder::Listed)
            std::stable_sort(matches.begin(), matches.end(), [this](const QString& a, const QString& b) {
                return key(a).toStdU32String() < key(b).toStdU32String();
            });
        SearchOutcome outcome{query, matches.mid(0, limit), matches.size() > limit};
        if (order == RowOrder::Reversed)
            std::reverse(outcome.townNames.begin(), outcome.townNames.end());
        return outcome;
    }
};

struct RunResult {
    std::set<QString> reached;
    std::multiset<QString> queries;
};

// Drives a scheduler to its end with `inFlight` searches open, answering them
// in a shuffled order. With `restoreAfter` > 0 the scheduler is replaced by one
// restored from its saved state after that many answers (the open searches are lost).
RunResult Harvest(const SiteModel& site, int inFlight, int restoreAfter = 0)
{
    RunResult result;
    CompleteScheduler scheduler;
    std::mt19937 random(7);
    std::vector<QString> open;
    double share = 0;
    int answered = 0;
    while (!scheduler.done()) {
        while (static_cast<int>(open.size()) < inFlight) {
            const std::optional<QString> query = scheduler.next();
            if (!query)
                break;
            open.push_back(*query);
        }
        if (open.empty()) {
            ADD_FAILURE() << "not done, but nothing to search";
            break;
        }
        const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(random);
        const SearchOutcome outcome = site.search(open[pick]);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(pick));
        result.queries.insert(outcome.query);
        result.reached.insert(outcome.townNames.begin(), outcome.townNames.end());
        scheduler.finished(outcome);

        EXPECT_GE(scheduler.coveredShare(), share);
        share = scheduler.coveredShare();
        EXPECT_LE(share, 1.0);

        if (++answered == restoreAfter) {
            const QByteArray state = scheduler.saveState();
            CompleteScheduler restored;
            EXPECT_TRUE(restored.restoreState(state));
            EXPECT_EQ(restored.saveState(), state);
            scheduler = restored;
            open.clear(); // never answered: the restored scheduler asks for them again
        }
        if (answered > 5000) {
            ADD_FAILURE() << "no end after " << answered << " searches";
            break;
        }
    }
    EXPECT_EQ(scheduler.coveredShare(), 1.0);
    return result;
}

QStringList SanTowns(int count)
{
    QStringList towns{"San", "Sana", "Sanary", "Santa Fe", "Sanok"};
    for (int i = 0; i < count; ++i)
        towns.append(QStringLiteral("San %1%2").arg(QChar(u'a' + i % 26)).arg(i));
    return towns;
}

} // namespace

TEST(CompleteScheduler, ReachesEveryTown)
{
    const QStringList french{"La Riche", "La Rochelle", "La Baule", "Laval", "L'Isle", "L'Haÿ-les-Roses",
                             "Lens", "Lyon", "Le Mans", "Łódź", "Œuilly", "Straße", "Lübeck"};
    // Only characters that some page shows are tried: the first page of four
    // shows the Cyrillic letters that the others need.
    const QStringList cyrillic{"Москва", "Мурманск", "Минск", "Мирная", "Омск", "Орёл", "Ярославль", "Яя"};
    // The site's first page: "La Riche", "L'Isle", "Lyon" - not by name, and
    // not the first towns by name either, though it ends far down the alphabet.
    // (It shows the apostrophe, as real pages of 200 rows show a country's characters.)
    QStringList siteOrder = french;
    siteOrder.move(siteOrder.indexOf("L'Isle"), 1);
    siteOrder.move(siteOrder.indexOf("Lyon"), 2);
    const struct {
        const char* name;
        SiteModel site;
    } cases[] = {
        {"space, apostrophe, ł, œ, ß", SiteModel(french)},
        {"Cyrillic names", SiteModel(cyrillic, 4)},
        {"rows in reverse order", {french, 3, RowOrder::Reversed}},
        {"rows in the site's own order", {siteOrder, 3, RowOrder::Listed}},
        {"Cyrillic names in the site's own order", {cyrillic, 4, RowOrder::Listed}},
        {"whole town name with more than a page behind it", {SanTowns(300), 200}},
        {"same, rows in reverse order", {SanTowns(300), 200, RowOrder::Reversed}},
        {"site that ignores apostrophes", {french + QStringList{"Lisle"}, 3, RowOrder::Folded, "'"}},
        {"site that ignores spaces", {SanTowns(40), 5, RowOrder::Folded, " "}},
        {"everything on the first page", {QStringList{"Vaduz", "Schaan"}, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<QString> all(c.site.towns.begin(), c.site.towns.end());
        const RunResult one = Harvest(c.site, 1);
        EXPECT_EQ(one.reached, all);
        EXPECT_EQ(std::set<QString>(one.queries.begin(), one.queries.end()).size(), one.queries.size())
            << "a query was made twice";
        // The searches made do not depend on the order in which results come back.
        const RunResult four = Harvest(c.site, 4);
        EXPECT_EQ(four.reached, all);
        EXPECT_EQ(four.queries, one.queries);
        const RunResult restored = Harvest(c.site, 4, static_cast<int>(one.queries.size()) / 2);
        EXPECT_EQ(restored.reached, all);
        EXPECT_EQ(restored.queries, one.queries);
    }
}

TEST(CompleteScheduler, SkipsRefinementsThatThePageHolds)
{
    // "*" shows Aa, Ab, Ac and is cut off: the last row's next character is 'a',
    // so every refinement from "a" on is still needed, none before it.
    // "a" shows Aa, Ab, Ac too: only "ac*" and later can hold more.
    const SiteModel site{{"Aa", "Ab", "Ac", "Ad", "Zed"}};
    const RunResult result = Harvest(site, 1);
    EXPECT_TRUE(result.queries.count("ac*"));
    EXPECT_FALSE(result.queries.count("aa*"));
    EXPECT_FALSE(result.queries.count("ab*"));
    // A site that lists the same rows in another order gets every refinement.
    const RunResult reversed = Harvest(SiteModel(site.towns, 3, RowOrder::Reversed), 1);
    EXPECT_TRUE(reversed.queries.count("aa*"));
    EXPECT_EQ(reversed.reached, result.reached);
}

TEST(CompleteScheduler, ComesBackForACharacterSeenLater)
{
    // The ʻokina first shows on the page of "h": the top level, cut off long
    // before it, is then refined with it too.
    const SiteModel site{{"Aa", "Ab", "Ac", "Ad", "Haʻikū", "ʻEwa Beach"}};
    const RunResult result = Harvest(site, 1);
    EXPECT_EQ(result.reached, std::set<QString>(site.towns.begin(), site.towns.end()));
    EXPECT_TRUE(result.queries.count("ʻ*"));
}

TEST(CompleteScheduler, EndsWhereNoLongerPrefixHelps)
{
    // More towns of exactly one name than a page holds, and a site that
    // cuts off every page: both end, and say where towns may be missing.
    CompleteScheduler sameName;
    const SiteModel site{{"Ab", "Ab", "Ab", "Ab", "Abc"}};
    while (std::optional<QString> query = sameName.next())
        sameName.finished(site.search(*query));
    EXPECT_TRUE(sameName.done());
    EXPECT_EQ(sameName.unresolvedPrefixes(), QStringList{"ab*"});

    CompleteScheduler endless;
    int searches = 0;
    while (std::optional<QString> query = endless.next()) {
        QString prefix = *query;
        prefix.chop(1);
        endless.finished({*query, {prefix + "a", prefix + "b"}, true});
        ASSERT_LT(++searches, 200);
    }
    EXPECT_TRUE(endless.done());
    ASSERT_TRUE(endless.stoppedAt());
    EXPECT_EQ(*endless.stoppedAt(), QString(CompleteScheduler::kMaxPrefixLength, u'b') + "*");
}

TEST(CompleteScheduler, RejectsADamagedState)
{
    CompleteScheduler scheduler;
    const std::optional<QString> first = scheduler.next();
    ASSERT_EQ(first, QString("*"));
    scheduler.finished({"*", {"Aa", "Ab"}, true});
    const QByteArray good = scheduler.saveState();
    for (const QByteArray& bad : {QByteArray(), good.left(good.size() - 3), "x" + good.mid(1), good + "x"}) {
        CompleteScheduler other;
        EXPECT_FALSE(other.restoreState(bad));
        EXPECT_EQ(other.saveState(), CompleteScheduler().saveState()) << "changed by a failed restore";
    }
}
