// Reading result rows and the default search order, without a page or a site.

#include "harvest/schedule/DefaultScheduler.h"
#include "harvest/rules/ResultRows.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

RowCells Cells(std::initializer_list<const char*> texts)
{
    RowCells row;
    row.cellCount = int(texts.size());
    for (const char* t : texts)
        row.texts << QString::fromUtf8(t);
    return row;
}

// Gives one line for each row as region|town|latitude|longitude|altitude, and an end mark last
// when the reader stopped early. townCell is left out and has its own test.
QString Describe(const ResultRows& read)
{
    QStringList out;
    for (const TownRecord& r : read.rows)
        out << QStringLiteral("%1|%2|%3|%4|%5").arg(r.region, r.town).arg(r.latitude).arg(r.longitude).arg(r.altitude);
    if (read.endedEarly)
        out << QStringLiteral("<end>");
    return out.join(u'\n');
}

} // namespace

// With six cells or more the order is town, region, latitude, longitude, altitude, and the rest is
// ignored. With five the region is missing and the last one read is carried on: after R1 and R2,
// the row C, 3, 3, 3, x gives R2|C|3|3|3. Fewer than five cells end the reading, so rows after
// them are not returned even when complete.
TEST(ResultRowReader, CellCountsAndTheLastRegion)
{
    const struct {
        const char* name;
        QList<RowCells> rows;
        const char* read;
    } cases[] = {
        {"six cells", {Cells({" Aach ", " Baden ", "47.5", "8.25", "400 m", "tz"})}, "Baden|Aach|47.5|8.25|400"},
        {"five cells first: no region yet", {Cells({"Aalen", "48.8", "10.1", "433", "tz"})}, "|Aalen|48.8|10.1|433"},
        {"five after six: carried",
         {Cells({"A", "R1", "1", "2", "3", "tz"}), Cells({"B", "4", "5", "6", "tz"})},
         "R1|A|1|2|3\nR1|B|4|5|6"},
        {"newest region wins",
         {Cells({"A", "R1", "1", "1", "1", "tz"}), Cells({"B", "R2", "2", "2", "2", "tz"}), Cells({"C", "3", "3", "3", "x"})},
         "R1|A|1|1|1\nR2|B|2|2|2\nR2|C|3|3|3"},
        {"cells past the fifth unread", {Cells({"A", "R", "1", "2", "3", "99", "98", "97"})}, "R|A|1|2|3"},
        {"four cells end the table",
         {Cells({"A", "R", "1", "1", "1", "tz"}), Cells({"Stop", "2", "2", "2"}), Cells({"Never", "R", "3", "3", "3", "tz"})},
         "R|A|1|1|1\n<end>"},
        {"an empty row ends it too", {Cells({})}, "<end>"},
        {"town cleaned, region only trimmed",
         {Cells({"Bo\r\nnn (alias for X)", " Nord\nRhein ", "1", "2", "3", "tz"})},
         "Nord\nRhein|Bonn|1|2|3"},
        {"numbers by the reading rule", {Cells({"A", "R", "51,5", "7 .1", "x9", "tz"})}, "R|A|51|7.1|0"},
        {"no rows", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(ReadResultRows(c.rows)), QString::fromUtf8(c.read)) << c.name;
}

TEST(ResultRowReader, KeepsTheTownCellAsRead)
{
    const ResultRows read = ReadResultRows({Cells({" Ab (alias for Cd)", "R", "1", "1", "1", "tz"})});
    ASSERT_EQ(read.rows.size(), 1);
    EXPECT_EQ(read.rows[0].townCell, QStringLiteral(" Ab (alias for Cd)"));
    EXPECT_EQ(read.rows[0].town, QStringLiteral("Ab"));
}

namespace {

// Drives a scheduler: the queries in the order it gives them, with the
// given queries reported as cut off.
QStringList Walk(DefaultScheduler& s, const QStringList& cutOff, int limit = 1000)
{
    QStringList order;
    // The limit lets a caller stop part way, and it also bounds the loop if the order never ended.
    while (!s.done() && order.size() < limit) {
        const std::optional<QString> q = s.next();
        if (!q)
            break;
        // Only one query may be out at a time: next() gives nothing until finished() has reported
        // the last one.
        EXPECT_FALSE(s.next().has_value()) << "a second query before the first was reported";
        order << *q;
        s.finished({*q, {}, cutOff.contains(*q)});
    }
    return order;
}

// Puts one more letter after the stem: stem ab with a to y gives the 25 queries aba* to aby*.
QStringList Range(const QString& stem, char16_t from = u'a', char16_t to = u'z')
{
    QStringList out;
    for (char16_t c = from; c <= to; ++c)
        out << stem + QChar(c) + u'*';
    return out;
}

} // namespace

TEST(DefaultSearchOrder, DepthFirstInAlphabeticalOrder)
{
    DefaultScheduler s;
    EXPECT_DOUBLE_EQ(s.coveredShare(), 0.0);
    const QStringList order = Walk(s, {"a*", "ab*", "abz*"});
    // Refinements come straight after the query that was cut off, before its siblings. With three
    // cut-offs there are 26 + 3 * 26 = 104 queries, each given once.
    const QStringList expected = QStringList{"a*", "aa*", "ab*"} + Range("ab", u'a', u'y') + QStringList{"abz*"}
        + Range("abz") + Range("a", u'c') + Range("", u'b');
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(s.done());
    EXPECT_DOUBLE_EQ(s.coveredShare(), 1.0);
}

TEST(DefaultSearchOrder, SavedStateGivesTheSameRestAtEveryPoint)
{
    const QStringList cutOff{"b*", "bc*", "y*"};
    DefaultScheduler whole;
    const QStringList all = Walk(whole, cutOff);
    // The whole order has 104 queries. Stopping after 3 leaves a*, b* and ba* reported and bb* in
    // flight; after 5, bc* has just been cut off; after 103, only z* remains.
    for (int stopAfter : {0, 1, 3, 5, 30, 60, int(all.size()) - 1}) {
        DefaultScheduler first;
        Walk(first, cutOff, stopAfter);
        // A query handed out and never reported is searched again after a restore.
        const std::optional<QString> inFlight = first.next();
        DefaultScheduler resumed;
        ASSERT_TRUE(resumed.restoreState(first.saveState()));
        EXPECT_DOUBLE_EQ(resumed.coveredShare(), first.coveredShare());
        // mid(stopAfter) begins with the query in flight, so the resumed walk must give that one
        // first.
        EXPECT_EQ(Walk(resumed, cutOff), all.mid(stopAfter)) << stopAfter << (inFlight ? inFlight->toStdString() : "");
    }
}

TEST(DefaultSearchOrder, CoveredShareGrowsWithEverySearchThatIsNotCutOff)
{
    DefaultScheduler s;
    double last = s.coveredShare();
    for (const QString& q : QStringList{"a*", "aa*", "ab*", "ac*"}) {
        ASSERT_EQ(s.next(), q);
        // Only a* is cut off and it adds nothing. The three searches after it lie one letter
        // deeper, at 1/26 of 1/26, and together bring 3/676, about 0.0044.
        const bool cutOff = q == "a*";
        s.finished({q, {}, cutOff});
        // A cut-off page covers nothing yet: its prefixes take its place.
        if (cutOff)
            EXPECT_DOUBLE_EQ(s.coveredShare(), last) << q.toStdString();
        else
            EXPECT_GT(s.coveredShare(), last) << q.toStdString();
        last = s.coveredShare();
    }
    EXPECT_NEAR(last, 3.0 / 676, 1e-12); // aa*, ab* and ac*: a* itself is split into its refinements
}

TEST(DefaultSearchOrder, RejectsStatesItDidNotWrite)
{
    // One scheduler takes all four attempts: an empty state, a foreign header, a query with its
    // star and a prefix that is too long. A refused state must leave the order as it was, which
    // the last check shows.
    DefaultScheduler s;
    for (const QByteArray& bad : {QByteArray(), QByteArray("other-1\na"), QByteArray("default-1\na*"),
                                  QByteArray("default-1\n") + QByteArray(kMaxPrefixLength + 2, 'a')})
        EXPECT_FALSE(s.restoreState(bad)) << bad.toStdString();
    EXPECT_EQ(s.next(), QStringLiteral("a*")); // unchanged
}
