// The complete harvest's search order against a small in-memory site: the
// site matches a prefix of the folded name and lists at most `limit` rows, by
// default in folded-name order. A case passes when every town is reached,
// whether searches come back one at a time or several at once, and when the
// scheduler is saved and restored half-way.

#include "harvest/schedule/CompleteScheduler.h"
#include "harvest/schedule/SiteLearning.h"
#include "harvest/rules/TownNameFolding.h"
#include "SearchPage.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <limits>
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
// which also decides which rows make the page. CodePoint: by the name's plain
// code points ("Zug" before "aach", "Ögur" after both).
enum class RowOrder { Folded, Reversed, Listed, CodePoint };

// How far the site folds: ours, accents that decompose only (ł ß ø stay), or
// case only.
enum class Folding { Ours, Decomposition, None };

QString SiteFold(const QString& text, Folding folding)
{
    if (folding == Folding::Ours)
        return FoldTownName(text);
    QString folded = text.toCaseFolded();
    if (folding == Folding::Decomposition) {
        // Decomposed before case folding, so that İ (I and a dot) folds to i.
        folded = text.normalized(QString::NormalizationForm_D).toCaseFolded();
        folded.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    }
    return folded.normalized(QString::NormalizationForm_C);
}

struct SiteModel {
    QStringList towns;
    qsizetype limit;
    RowOrder order;
    QString ignored; // characters the site drops from queries and names before matching
    Folding folding = Folding::Ours;
    QStringList shown; // how rows show each town, when not as its name

    SiteModel(QStringList towns, qsizetype limit = 3, RowOrder order = RowOrder::Folded, QString ignored = {},
              Folding folding = Folding::Ours)
        : towns(std::move(towns)), limit(limit), order(order), ignored(std::move(ignored)), folding(folding)
    {
        for (const QString& town : this->towns)
            keys.push_back(key(town).toStdU32String());
    }

    QString key(const QString& text) const
    {
        QString k = SiteFold(text, folding);
        for (QChar c : ignored)
            k.remove(c);
        return k;
    }

    std::vector<std::u32string> keys; // the towns' keys, in their order

    QString show(qsizetype i) const { return shown.isEmpty() ? towns[i] : shown[i]; }
    std::set<QString> allShown() const
    {
        std::set<QString> all;
        for (qsizetype i = 0; i < towns.size(); ++i)
            all.insert(show(i));
        return all;
    }

    SearchPage search(const QString& query) const
    {
        QString prefix = query;
        prefix.remove(u'*');
        prefix = key(prefix);
        std::vector<qsizetype> matches;
        for (qsizetype i = 0; i < towns.size(); ++i)
            if (keys[i].compare(0, prefix.size(), prefix.toStdU32String()) == 0)
                matches.push_back(i);
        if (order == RowOrder::CodePoint)
            std::stable_sort(matches.begin(), matches.end(), [this](qsizetype a, qsizetype b) {
                return towns[a].toStdU32String() < towns[b].toStdU32String();
            });
        else if (order != RowOrder::Listed)
            std::stable_sort(matches.begin(), matches.end(),
                             [this](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
        SearchPage page{query, {}, static_cast<qsizetype>(matches.size()) > limit};
        for (std::size_t i = 0; i < matches.size() && static_cast<qsizetype>(i) < limit; ++i)
            page.addCell(show(matches[i]));
        if (order == RowOrder::Reversed)
            std::reverse(page.rows.begin(), page.rows.end());
        return page;
    }
};

struct RunResult {
    std::set<QString> reached;
    std::multiset<QString> queries;
};

// Drives a scheduler to its end with `inFlight` searches open, answering them
// in a shuffled order. With `restoreAfter` > 0 the scheduler is replaced by one
// restored from its saved state after that many answers (the open searches are lost).
// With `site`, the scheduler shares what it learns of the site with other countries' ones.
RunResult Harvest(const SiteModel& site, int inFlight, int restoreAfter = 0,
                  const std::shared_ptr<SiteLearning>& learning = nullptr)
{
    RunResult result;
    CompleteScheduler scheduler(learning);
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
        const SearchPage page = site.search(open[pick]);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(pick));
        result.queries.insert(page.query);
        for (const TownRecord& row : page.rows)
            result.reached.insert(row.townCell);
        scheduler.finished(page.outcome());

        EXPECT_GE(scheduler.coveredShare(), share);
        share = scheduler.coveredShare();
        EXPECT_LE(share, 1.0);

        if (++answered == restoreAfter) {
            const QByteArray state = scheduler.saveState();
            CompleteScheduler restored(learning);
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
        towns.append(QStringLiteral("San %1%2").arg(QChar(char16_t(u'a' + i % 26))).arg(i));
    return towns;
}

// Names that real sites fold, order and show in different ways: letters that
// only decompose (é, ắ), letters that do not (ł ß ø đ æ), multi-word names.
QStringList VariedTowns()
{
    const QStringList starts{"San", "La", "Bł", "Bl", "Ba", "Ø", "O", "Straß", "Stras",
                             "Mü", "Mu", "É", "E", "Đà", "Da", "Kæ"};
    const QStringList ends{" Pedro", " José", "szki", "rsch", "lgod", "e", "en", "nich",
                           "nster", " Bắc", " Antonio", "berg", "ville", "a", " de Abajo", "ø"};
    // A page that is not cut off shows these letters, as pages of 200 rows show a country's.
    QStringList towns{"Zał", "Zøe", "Zßa", "Zđa", "Zæ", "Yü"};
    // Initials that show on no page: a capital that case folding keeps apart
    // from its small letter, a letter typed for one that rows show (ð for đ).
    towns += QStringList{"İzmir", "İnegöl", "Ðak", "Ðồng"};
    // The first page shows several accents that decompose.
    towns += QStringList{"Aàa", "Aắe", "Aéb", "Aồd", "Aüc"};
    for (const QString& start : starts)
        for (const QString& end : ends)
            towns.append(start + end);
    return towns;
}

// Rows as a site shows some of them: the first space of every third
// multi-word name a line break, an alias appended to every fifth name.
QStringList Shown(const QStringList& towns, bool lineBreaks, bool aliases)
{
    QStringList shown;
    for (qsizetype i = 0; i < towns.size(); ++i) {
        QString name = towns[i];
        if (lineBreaks && name.contains(u' ') && i % 3 == 0)
            name[name.indexOf(u' ')] = u'\n';
        if (aliases && i % 5 == 2)
            name += QStringLiteral(" (Alt%1)").arg(QChar(char16_t(u'a' + i % 26)));
        shown.append(name);
    }
    return shown;
}

} // namespace

TEST(CompleteScheduler, ReachesEveryTownWhereSitesDiffer)
{
    const QStringList towns = VariedTowns();
    int searchesShownAsNamed = 0;
    for (const Folding folding : {Folding::Ours, Folding::Decomposition, Folding::None}) {
        for (const RowOrder order : {RowOrder::Folded, RowOrder::CodePoint}) {
            for (const bool lineBreaks : {false, true}) {
                for (const bool aliases : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "folding " << int(folding) << ", order " << int(order)
                                                    << ", line breaks " << lineBreaks << ", aliases " << aliases);
                    SiteModel site(towns, 5, order, {}, folding);
                    site.shown = Shown(towns, lineBreaks, aliases);
                    const RunResult one = Harvest(site, 1);
                    EXPECT_EQ(one.reached, site.allShown());
                    EXPECT_EQ(std::set<QString>(one.queries.begin(), one.queries.end()).size(), one.queries.size())
                        << "a query was made twice";
                    // Where the site drops accents as ours does, one accent's probe shows it for all.
                    if (folding != Folding::None) {
                        EXPECT_EQ(std::count_if(one.queries.begin(), one.queries.end(),
                                                [](const QString& query) {
                                                    return query.size() == 2 && query[0].unicode() >= 0x80 &&
                                                           query[0].decompositionTag() == QChar::Canonical;
                                                }),
                                  1);
                    }
                    // What the site shows of its folding may come in another order
                    // with searches in flight: the searches may differ, the towns not.
                    const RunResult four = Harvest(site, 4);
                    EXPECT_EQ(four.reached, site.allShown());
                    const RunResult restored = Harvest(site, 4, static_cast<int>(one.queries.size()) / 2);
                    EXPECT_EQ(restored.reached, site.allShown());

                    // Rows shown otherwise than named still let the page skip what it holds.
                    if (order == RowOrder::Folded && !lineBreaks && !aliases) {
                        searchesShownAsNamed = static_cast<int>(one.queries.size());
                    } else if (order == RowOrder::Folded) {
                        EXPECT_LE(static_cast<int>(one.queries.size()), searchesShownAsNamed * 11 / 10);
                    }
                }
            }
        }
    }
}

TEST(CompleteScheduler, LearnsCharactersFromNamesNotFromTheirAliases)
{
    const auto inAnotherScript = [](const QString& query) {
        return std::any_of(query.begin(), query.end(), [](QChar c) { return c.unicode() >= 0x400; });
    };
    // Aliases in another script that the site neither matches nor sorts by:
    // their letters would refine every cut-off page in vain.
    QStringList towns = SanTowns(60);
    SiteModel aliased(towns, 5);
    aliased.shown = towns;
    for (qsizetype i = 0; i < towns.size(); i += 3)
        aliased.shown[i] += QStringLiteral(" (Сан %1)").arg(QChar(char16_t(u'а' + i % 32)));
    const RunResult result = Harvest(aliased, 1);
    EXPECT_EQ(result.reached, aliased.allShown());
    EXPECT_EQ(std::count_if(result.queries.begin(), result.queries.end(), inAnotherScript), 0);

    // Where "(…)" is part of the names the site matches, a prefix that reaches
    // into it is refined with what was met there.
    SiteModel named({"Au (Ѯa)", "Au (Ѯb)", "Au (Ѯc)", "Au (Ѯd)", "Au (Ѫe)", "Au (Ѫf)", "Au (Ѫg)", "Au (Ѫh)", "Bu",
                     "Cu (Ѯz)"},
                    3);
    for (const int inFlight : {1, 4}) {
        const RunResult inside = Harvest(named, inFlight, inFlight == 4 ? 6 : 0);
        EXPECT_EQ(inside.reached, named.allShown()) << inFlight << " in flight";
        EXPECT_TRUE(inside.queries.count("au (ѯ*")) << inFlight << " in flight";
    }
}

TEST(CompleteScheduler, ACountryStartsFromWhatEarlierOnesShowedOfTheSite)
{
    const QStringList towns = VariedTowns();
    for (const Folding folding : {Folding::Ours, Folding::Decomposition, Folding::None}) {
        for (const RowOrder order : {RowOrder::Folded, RowOrder::CodePoint}) {
            SCOPED_TRACE(testing::Message() << "folding " << int(folding) << ", order " << int(order));
            SiteModel site(towns, 5, order, {}, folding);
            const auto learning = std::make_shared<SiteLearning>();
            const RunResult first = Harvest(site, 1, 0, learning);
            // Only a page in folded order that code-point order forbids shows the order.
            EXPECT_EQ(learning->foldedOrder, order == RowOrder::Folded);
            // Another country of the same site: no probe again, no page needed to show the order.
            const RunResult second = Harvest(site, 1, 0, learning);
            EXPECT_EQ(second.reached, site.allShown());
            if (order == RowOrder::Folded)
                EXPECT_LT(second.queries.size(), first.queries.size());
            else
                EXPECT_LE(second.queries.size(), first.queries.size());
            // Searches in flight, and a resume halfway.
            const RunResult resumed = Harvest(site, 4, static_cast<int>(second.queries.size()) / 2, learning);
            EXPECT_EQ(resumed.reached, site.allShown());
        }
    }
}

TEST(CompleteScheduler, RefinesAChildPageThatIsItsParentsWithSomeRowsShownOtherwise)
{
    // Every row of "san*" lies under "san *" (a space sorts first), so both
    // pages are the same: the rows shown with a line break ("SanA3") do not
    // mean that the site ignored the space.
    QStringList towns = SanTowns(300);
    towns.removeAll("San");
    SiteModel site(towns, 200);
    site.shown = Shown(towns, true, false);
    const RunResult result = Harvest(site, 1);
    EXPECT_EQ(result.reached, site.allShown());
    EXPECT_TRUE(result.queries.count("san z*"));
}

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
        // "a*" shows Aa, Ab, Ac in both orders: by code point, "ab x" follows them all.
        {"rows by code point, a page of one case", {{"Aa", "Ab", "Ac", "Ad", "ab x"}, 3, RowOrder::CodePoint}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<QString> all = c.site.allShown();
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
    // ("ab" against "Ac" shows rows by folded name, which plain code-point order forbids.)
    const SiteModel site{{"Aa", "ab", "Ac", "Ad", "Zed"}};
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
        sameName.finished(site.search(*query).outcome());
    EXPECT_TRUE(sameName.done());
    EXPECT_EQ(sameName.unresolvedPrefixes(), QStringList{"ab*"});

    CompleteScheduler endless;
    int searches = 0;
    while (std::optional<QString> query = endless.next()) {
        QString prefix = *query;
        prefix.chop(1);
        endless.finished(SearchPage::Of(*query, {prefix + "a", prefix + "B"}, true).outcome());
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
    scheduler.finished(SearchPage::Of("*", {"Aa", "Ab"}, true).outcome());
    const QByteArray good = scheduler.saveState();
    // The first alphabet character ('a') stands after the magic and the count;
    // a pending weight is one of the shares of the first page.
    auto withCharacter = [&good](quint32 c) {
        QByteArray bad = good;
        for (int i = 0; i < 4; ++i)
            bad[8 + i] = char((c >> (24 - 8 * i)) & 0xff);
        return bad;
    };
    auto withWeight = [&good](double weight) {
        QByteArray share, other;
        QDataStream(&share, QIODevice::WriteOnly) << 1.0 / 26;
        QDataStream(&other, QIODevice::WriteOnly) << weight;
        QByteArray bad = good;
        const qsizetype at = bad.indexOf(share);
        EXPECT_GE(at, 0);
        return at < 0 ? QByteArray() : bad.replace(at, share.size(), other);
    };
    ASSERT_TRUE(CompleteScheduler().restoreState(withCharacter(u'a'))) << "the patch itself damages";
    ASSERT_TRUE(CompleteScheduler().restoreState(withWeight(0.5))) << "the patch itself damages";
    for (const QByteArray& bad :
         {QByteArray(), good.left(good.size() - 3), "x" + good.mid(1), good + "x", withCharacter(0xD800),
          withCharacter(0x110000), withCharacter(0), withCharacter(u'*'), withWeight(-1), withWeight(2),
          withWeight(std::numeric_limits<double>::quiet_NaN())}) {
        CompleteScheduler other;
        EXPECT_FALSE(other.restoreState(bad));
        EXPECT_EQ(other.saveState(), CompleteScheduler().saveState()) << "changed by a failed restore";
    }
}

TEST(CompleteScheduler, ContinuesStatesOfEarlierFormats)
{
    CompleteScheduler scheduler;
    ASSERT_EQ(scheduler.next(), QString("*"));
    scheduler.finished(SearchPage::Of("*", {"Aa", "Ab"}, true).outcome());
    const QByteArray state = scheduler.saveState();
    const qsizetype idleAt = 4 + 4 + 26 * 4 + 1 + 4; // magic, alphabet, folding without statuses
    ASSERT_EQ(state.mid(idleAt, 8), QByteArray(8, '\0')); // no initials, nothing met only in "(…)"

    // "KCS4": without the last facts (one cut-off page's both-orders flag, the hidden
    // initials due, the probe out, no probes waiting, no other characters met).
    const qsizetype lastFacts = 1 + 1 + 4 + 4 + 4;
    ASSERT_EQ(state.right(lastFacts - 1), QByteArray(lastFacts - 1, '\0'));
    ASSERT_EQ(state[state.size() - lastFacts], '\1') << "\"Aa\", \"Ab\" are in both orders";
    QByteArray four = state.left(state.size() - lastFacts);
    four[3] = '4';
    CompleteScheduler fromFour;
    ASSERT_TRUE(fromFour.restoreState(four));
    // Which pages were in both orders is not known then: they are refined in full.
    QByteArray inOneOrder = state;
    inOneOrder[state.size() - lastFacts] = '\0';
    EXPECT_EQ(fromFour.saveState(), inOneOrder);

    // "KCS3": without the characters met only in a "(…)" (the count after the initials').
    QByteArray three = four.left(idleAt + 4) + four.mid(idleAt + 8);
    three[3] = '3';
    CompleteScheduler fromThree;
    ASSERT_TRUE(fromThree.restoreState(three));
    EXPECT_EQ(fromThree.saveState(), inOneOrder);

    // "KCS2": no letters tried as initials either, and nothing of the order
    // pages showed (the last five bytes).
    QByteArray two = four.left(idleAt) + four.mid(idleAt + 8, four.size() - idleAt - 8 - 5);
    two[3] = '2';
    CompleteScheduler fromTwo;
    ASSERT_TRUE(fromTwo.restoreState(two));
    // What it did not hold is taken as unknown: the top-level page skips no more.
    QByteArray unknown = inOneOrder;
    unknown.replace(unknown.size() - lastFacts - 4, 4, QByteArray(4, '\0'));
    EXPECT_EQ(fromTwo.saveState(), unknown);
}
