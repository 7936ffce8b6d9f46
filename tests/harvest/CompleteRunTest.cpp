// The complete harvest end to end against the local site: names the a-to-z
// walk cannot reach, each town once in an order that does not depend on
// timing, one request per search with or without the form on result pages, and
// resume after a kill or a stop.

#include "FolderFiles.h"
#include "SiteProcess.h"
#include "harvest/model/RunResults.h"
#include "harvest/run/HarvestRun.h"
#include "platform/PageEngine.h"

#include <QEventLoop>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const QString kCode = QStringLiteral("QC");     // Latin names
const QString kCyrillic = QStringLiteral("QD"); // Cyrillic names only

struct Town {
    QString code;
    QString name;
    double latitude;
    double longitude;
};

// Each country has more than a page of towns. QC: "La ..." (a space after
// the cut-off prefix), names with an apostrophe, with ł, and the same name
// for two towns; QD: Cyrillic names, so that its letters are learned from
// its own pages.
QList<Town> Towns()
{
    // The loops make 260 names from "La Aa" to "La Jz"; with the nine names after them and the
    // second Bonn, QC has 270 towns. QD has 243: three real names and 8 times 30 made from Н and
    // two more letters.
    QList<Town> towns;
    QStringList latin;
    for (char first = 'a'; first <= 'j'; ++first)
        for (char second = 'a'; second <= 'z'; ++second)
            latin << QStringLiteral("La %1%2").arg(QChar(first).toUpper()).arg(QChar(second));
    latin << QStringLiteral("L'Abbaye") << QStringLiteral("L'Isle") << QStringLiteral("Łódź")
          << QStringLiteral("Łask") << QStringLiteral("Biała Podlaska") << QStringLiteral("San Juan")
          << QStringLiteral("San José") << QStringLiteral("Bonn") << QStringLiteral("Berlin");
    // Latitude and longitude come from the index, so a town's output line is unique even where its
    // name is not. Quarter and half steps print exactly in a few digits, and the last of the 269
    // names, at 77 and 154, is still a valid place. A much longer list would leave the range of
    // latitudes.
    for (int i = 0; i < latin.size(); ++i)
        towns.append({kCode, latin[i], 10 + i * 0.25, 20 + i * 0.5});
    // The first Bonn has index 267 and so lies at 76.75, 153.5. A harvest that merged towns by
    // name alone would lose one of the two.
    towns.append({kCode, QStringLiteral("Bonn"), 50.75, 7.5}); // same name, another town

    QStringList cyrillic{QStringLiteral("Москва"), QStringLiteral("Мурманск"), QStringLiteral("Омск")};
    // Counts through code points: the second letter runs from а over 30 of them, to э.
    for (char16_t first = u'а'; first < u'а' + 8; ++first)
        for (char16_t second = u'а'; second < u'а' + 30; ++second)
            cyrillic << QStringLiteral("Н") + QChar(first) + QChar(second);
    for (int i = 0; i < cyrillic.size(); ++i)
        towns.append({kCyrillic, cyrillic[i], -10 - i * 0.25, 30 + i * 0.5});
    return towns;
}

QList<Town> Of(const QString& code)
{
    QList<Town> towns = Towns();
    towns.removeIf([&](const Town& t) { return t.code != code; });
    return towns;
}

// Writes the towns as rows of 19 tab-separated fields, the layout of a GeoNames extract, with ids
// from 1001 up. The name fills both name fields, accents included. Names must hold no tab, which
// would shift the fields, and no "%" with a digit, which the later arg() calls would replace.
QByteArray Gazetteer(const QList<Town>& towns)
{
    QByteArray out;
    int id = 1000;
    for (const Town& t : towns) {
        out += QStringLiteral("%1\t%2\t%2\t\t%3\t%4\tP\tPPL\t%5\t\tNorth\t\t\t\t1000\t100\t-9999\tEurope/Berlin\t2024-01-01\n")
                   .arg(++id)
                   .arg(t.name)
                   .arg(t.latitude)
                   .arg(t.longitude)
                   .arg(t.code)
                   .toUtf8();
    }
    return out;
}

// ExpectedLines() spells out the same three fields, so the two must change together. %County%
// stands where the town's name is expected.
const QString kFormat = QStringLiteral("%County%|%Latitude%|%Longitude%");

// Formats the numbers with the same arg() defaults as Gazetteer(), so both sides of a comparison
// round alike. Lines carry no CR, as Lines() removes it from the files.
QSet<QByteArray> ExpectedLines(const QList<Town>& towns)
{
    QSet<QByteArray> lines;
    for (const Town& t : towns)
        lines.insert(QStringLiteral("%1|%2|%3").arg(t.name).arg(t.latitude).arg(t.longitude).toUtf8());
    return lines;
}

// One harvest of both countries into a folder. Two objects given the same folder act as a run and
// its later resume, since they share nothing else but the site.
struct Harvest {
    Harvest(const QString& site, const QString& folder, int connections)
        : list(QStringList{kCode, kCyrillic})
    {
        run.setCountryList(&list);
        run.setSiteAddress(site);
        run.setOutputFolder(folder);
        run.setOutputFormat(kFormat);
        // Expected lines are written with a point, so the separator is fixed here and does not
        // hang on a default.
        run.setDecimalSeparator(u'.');
        results.setDecimalSeparator(u'.');
        ListRunResults(run, results);
        run.setRetryPauseMs(20);
        run.setHarvestMode(HarvestMode::Complete);
        run.setConnections(connections);
        QObject::connect(&run, &HarvestRun::runFailed, [this](const QString& m) { failures << m; });
    }

    // Runs to the end, or until the query announced as number `at` (from 1),
    // where `action` may ask to leave the run where it is (true).
    bool go(int at = 0, const std::function<bool()>& action = {})
    {
        // The connections below take the loop as their context, so they end with this call and
        // their lambda never sees its dead locals.
        QEventLoop loop;
        QObject::connect(&run, &HarvestRun::runFinished, &loop, &QEventLoop::quit);
        int announced = 0;
        QObject::connect(&run, &HarvestRun::queryChanged, &loop, [&](const QString&) {
            // The count is at least 1 here, so with `at` 0 the comparison fails and the empty
            // default action is never called. If the action returns false, the loop goes on until
            // runFinished.
            if (++announced == at && action())
                loop.quit();
        });
        // Ends the wait for a run that hangs; a full run is then still running and go() returns
        // false.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        run.Start();
        // A run that ends within Start() has already sent runFinished, and a quit() before exec()
        // is lost: without this check the loop would wait for the timer.
        if (run.isRunning())
            loop.exec();
        return at == 0 ? !run.isRunning() : announced >= at;
    }

    // Declared before `run`, which is given its address, so that it is destroyed after it.
    CodeList list;
    HarvestRun run;
    ResultsModel results;
    QStringList failures;
};

class CompleteRun : public ::testing::Test {
protected:
    // The extract is written once for the suite; each test starts its own site process on it.
    static void SetUpTestSuite()
    {
        data = new QTemporaryDir;
        WriteFile(data->filePath(QStringLiteral("extract.txt")), Gazetteer(Towns()));
    }
    static void TearDownTestSuite() { delete data; }

    static QStringList SiteArguments(bool formOnResults)
    {
        QStringList arguments{QStringLiteral("--data"), data->filePath(QStringLiteral("extract.txt"))};
        if (formOnResults)
            arguments << QStringLiteral("--form-on-results");
        return arguments;
    }

    static inline QTemporaryDir* data = nullptr;
};

// The lines of `a` that `b` lacks, for a readable failure.
std::string Lacking(const QSet<QByteArray>& a, const QSet<QByteArray>& b)
{
    // subtract() changes the set it is called on, hence the copy. The sort gives a stable message,
    // as a QSet has no fixed order.
    QByteArrayList lacking = QSet<QByteArray>(a).subtract(b).values();
    std::sort(lacking.begin(), lacking.end());
    return lacking.join(" / ").toStdString();
}

// Splits a file whose lines all end in CR LF: "a\r\nb\r\n" gives "a\r", "b\r" and an empty rest,
// which is dropped, then "a" and "b". An empty file gives no lines. A line without CR would lose
// its last character and so fail the comparison.
QList<QByteArray> Lines(const QByteArray& file)
{
    QList<QByteArray> lines = file.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        line.chop(1); // CR
    return lines;
}

} // namespace

TEST_F(CompleteRun, EveryTownOnceInOneOrderWhateverTheConnectionsAndTheSite)
{
    const QList<Town> towns = Towns();
    const struct {
        bool formOnResults;
        int connections;
    } cases[] = {{true, 1}, {true, 4}, {false, 1}, {false, 3}};
    QByteArray first;
    for (const auto& c : cases) {
        const std::string label = "form on results " + std::to_string(c.formOnResults) + ", connections " +
                                  std::to_string(c.connections);
        SiteProcess site;
        ASSERT_TRUE(site.start(SiteArguments(c.formOnResults))) << site.why().toStdString();
        QTemporaryDir out;
        Harvest harvest(site.baseUrl(), out.path(), c.connections);
        ASSERT_TRUE(harvest.go()) << label;
        EXPECT_TRUE(harvest.failures.isEmpty()) << harvest.failures.join('\n').toStdString();

        QByteArray files;
        for (const QString& code : {kCode, kCyrillic}) {
            const QList<Town> towns = Of(code);
            const QByteArray file = ReadFile(out.filePath(code + QStringLiteral(".txt")));
            files += file;
            const QList<QByteArray> lines = Lines(file);
            // The count finds a town written twice, which the set below would hide; the two set
            // differences then name missing and unexpected lines.
            EXPECT_EQ(lines.size(), towns.size()) << label;
            const QSet<QByteArray> found(lines.begin(), lines.end());
            EXPECT_EQ(Lacking(ExpectedLines(towns), found), "") << label;
            EXPECT_EQ(Lacking(found, ExpectedLines(towns)), "") << label;
        }
        EXPECT_EQ(harvest.run.TotalFound(), towns.size()) << label;
        EXPECT_EQ(harvest.results.rowCount(), towns.size()) << label;
        // The first case sets the reference, so the later ones must match it byte for byte, order
        // of lines included.
        if (first.isEmpty())
            first = files;
        EXPECT_EQ(files, first) << label;

        // Each connection loads a country's search page once, whether or not
        // result pages carry the form.
        const qint64 searches = harvest.run.Queries();
        EXPECT_GT(searches, 1) << label;
        // With 4 connections that is 2 * 4 = 8 loads beyond the searches. Loading the form again
        // before each search would bring the requests to about twice the searches and break the
        // bound.
        const qint64 firstLoads = 2 * c.connections; // per country and connection at most
        EXPECT_LE(harvest.run.Requests(), searches + firstLoads) << label;
    }
}

TEST_F(CompleteRun, ResumeAfterAKillOrAStopEqualsAnUninterruptedRun)
{
    SiteProcess site;
    ASSERT_TRUE(site.start(SiteArguments(true))) << site.why().toStdString();
    QTemporaryDir whole;
    {
        Harvest harvest(site.baseUrl(), whole.path(), 1);
        ASSERT_TRUE(harvest.go());
    }
    const QByteArray expected = ReadFile(whole.filePath(kCode + QStringLiteral(".txt")));
    const QByteArray expectedCyrillic = ReadFile(whole.filePath(kCyrillic + QStringLiteral(".txt")));
    ASSERT_FALSE(Lines(expected).isEmpty());

    // Killed destroys the running harvest without Stop(); Stopped calls Stop() and waits for the
    // run to finish.
    enum class End { Killed, Stopped };
    // Each `at` must come before QC is complete: otherwise its file would already be whole, and
    // the checks for a partial or absent one would fail.
    const struct {
        End end;
        int at;
        int connections;
    } cases[] = {
        {End::Killed, 2, 1}, {End::Killed, 6, 3}, {End::Killed, 12, 1},
        {End::Stopped, 3, 1}, {End::Stopped, 8, 4},
    };
    for (const auto& c : cases) {
        const std::string label = "end " + std::to_string(int(c.end)) + " at query " + std::to_string(c.at) +
                                  ", connections " + std::to_string(c.connections);
        QTemporaryDir out;
        const QString file = out.filePath(kCode + QStringLiteral(".txt"));
        {
            Harvest interrupted(site.baseUrl(), out.path(), c.connections);
            ASSERT_TRUE(interrupted.go(c.at, [&] {
                if (c.end == End::Killed)
                    return true; // destroyed below without an end
                interrupted.run.Stop();
                // Keeps the loop going until runFinished, so the file is read only after the stop
                // has completed.
                return false;
            })) << label;
            EXPECT_TRUE(interrupted.failures.isEmpty()) << label;
        }
        if (c.end == End::Stopped) {
            // CODE.txt shows the towns so far, in the final order's lines.
            const QList<QByteArray> partial = Lines(ReadFile(file));
            EXPECT_LT(partial.size(), Lines(expected).size()) << label;
            EXPECT_EQ(Lacking(QSet<QByteArray>(partial.begin(), partial.end()), ExpectedLines(Of(kCode))), "") << label;
        } else {
            EXPECT_EQ(ReadFile(file), QByteArray("<missing>")) << label;
        }
        // A new object on the same folder: what it continues from cannot come from the memory of
        // the interrupted one, destroyed at the end of the block above.
        Harvest resumed(site.baseUrl(), out.path(), c.connections);
        resumed.run.setResume(HarvestRun::Resume::OnlyUnfinished);
        ASSERT_TRUE(resumed.go()) << label;
        EXPECT_TRUE(resumed.failures.isEmpty()) << resumed.failures.join('\n').toStdString();
        // Compares bytes, so a town lost, repeated or moved by the interruption shows, also where
        // several connections resume what one connection did for the reference.
        EXPECT_EQ(ReadFile(file), expected) << label;
        EXPECT_EQ(ReadFile(out.filePath(kCyrillic + QStringLiteral(".txt"))), expectedCyrillic) << label;
        EXPECT_EQ(resumed.run.CountriesDone(), 2) << label;
    }
}

TEST(CompleteCli, ConnectionsOutOfRangeOrWithoutCompleteAreRefused)
{
    // 0 and 9 lie just outside the range, "two" is no number, and the last case has a valid count
    // but lacks the mode it needs.
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--complete"), QStringLiteral("--connections"), QStringLiteral("0")}, "from 1 to 8"},
        {{QStringLiteral("--complete"), QStringLiteral("--connections"), QStringLiteral("9")}, "from 1 to 8"},
        {{QStringLiteral("--complete"), QStringLiteral("--connections"), QStringLiteral("two")}, "from 1 to 8"},
        {{QStringLiteral("--connections"), QStringLiteral("2")}, "add --complete"},
    };
    QTemporaryDir out;
    for (const auto& c : cases) {
        QProcess cli;
        cli.start(QStringLiteral(KESTRINE_HARVEST_PROGRAM),
                  c.arguments + QStringList{QStringLiteral("-o"), out.path(), kCode});
        // Also false if the program could not be started, so the exit code below is that of a real
        // run.
        ASSERT_TRUE(cli.waitForFinished(10000));
        EXPECT_EQ(cli.exitCode(), 2) << c.says;
        EXPECT_TRUE(cli.readAllStandardError().contains(c.says)) << c.says;
    }
}
