// End to end against the local site breaking its result pages the ways real
// sites break: every harvest path (default; complete on one and on four
// connections), two runs in a row. A broken answer is never an empty one: the
// run fails naming country and query, the country's files stay as they were,
// and a resume on the mended site gives the file of an uninterrupted run.

#include "ExpectedFiles.h"
#include "HarvestFixture.h"
#include "SiteProcess.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const QString kData = QStringLiteral(KESTRINE_HARVEST_TEST_DATA);
const QByteArray kOlder = "QZ|R|Older|1|2|3\r\n";

struct Path {
    const char* name;
    HarvestMode mode;
    int connections;
};
const Path kPaths[] = {
    {"default", HarvestMode::Default, 1},
    {"complete, 1 connection", HarvestMode::Complete, 1},
    {"complete, 4 connections", HarvestMode::Complete, 4},
};

bool StartSite(SiteProcess& site, const QStringList& breakage)
{
    return site.start(QStringList{QStringLiteral("--data"), kData + QStringLiteral("/two-level-cut-off.txt")}
                      + breakage);
}

// The run harvests QZ of the site on the path.
void HarvestQz(HarvestFixture& f, const Path& path, const QString& site)
{
    f.addCountry(QStringLiteral("QZ"), QStringLiteral("Qzland"));
    f.run.setSiteAddress(site);
    f.run.setHarvestMode(path.mode);
    f.run.setConnections(path.connections);
}

// The file an uninterrupted harvest of QZ writes on the whole site in this mode.
QByteArray UninterruptedFile(const Path& path, const QString& site)
{
    HarvestFixture f;
    HarvestQz(f, path, site);
    if (!f.runToEnd() || !f.failures.isEmpty())
        return "<the uninterrupted run failed>";
    return f.read(QStringLiteral("QZ.txt"));
}

} // namespace

TEST(BrokenSite, ABrokenAnswerFailsTheRunAndKeepsTheFilesOnEveryPath)
{
    const struct {
        const char* kind;
        const char* says;
    } breakages[] = {
        {"maintenance", "fewer than three tables"},
        {"table-before", "not a result page 3 times: its third table holds no towns, but a later table does"},
        {"no-town-table", "not a result page 3 times: the header row of its third table reads \"Town data"},
        {"cut-off", "not a result page 3 times: its town table breaks off before its end"},
    };
    SiteProcess whole;
    ASSERT_TRUE(StartSite(whole, {})) << whole.why().toStdString();
    for (const Path& path : kPaths) {
        const QByteArray uninterrupted = UninterruptedFile(path, whole.baseUrl());
        ASSERT_TRUE(uninterrupted.size() > 1000) << path.name;
        if (path.mode == HarvestMode::Default) {
            ASSERT_EQ(uninterrupted, ExpectedFile(QStringLiteral("QZ")));
        }
        for (const auto& breakage : breakages) {
            SCOPED_TRACE(testing::Message() << breakage.kind << ", " << path.name);
            // The answers from "m*" on come broken, every time they are asked.
            SiteProcess site;
            ASSERT_TRUE(StartSite(site, {QStringLiteral("--break"), QString::fromLatin1(breakage.kind),
                                         QStringLiteral("--break-from"), QStringLiteral("m*")}))
                << site.why().toStdString();
            HarvestFixture f;
            HarvestQz(f, path, site.baseUrl());
            f.write(QStringLiteral("QZ.txt"), uninterrupted);
            f.write(QStringLiteral("QZ.txt.bak"), kOlder);
            for (int run = 1; run <= 2; ++run) {
                SCOPED_TRACE(testing::Message() << "run " << run);
                ASSERT_TRUE(f.runToEnd());
                ASSERT_EQ(f.failures.size(), run);
                const QString& message = f.failures.last();
                EXPECT_TRUE(message.contains(QStringLiteral("stopped at country Qzland (QZ), query \"")))
                    << message.toStdString();
                EXPECT_TRUE(message.contains(QString::fromUtf8(breakage.says))) << message.toStdString();
                ASSERT_TRUE(f.run.lastFailure());
                EXPECT_GE(QString(f.run.lastFailure()->query).remove(u'*'), QStringLiteral("m")) << "a broken query";
                EXPECT_EQ(f.run.CountriesDone(), 0);
                EXPECT_EQ(f.read(QStringLiteral("QZ.txt")), uninterrupted);
                EXPECT_EQ(f.read(QStringLiteral("QZ.txt.bak")), kOlder);
                EXPECT_TRUE(QFile::exists(f.path(QStringLiteral("QZ.txt.part"))));
                EXPECT_TRUE(f.run.fewerTowns().isEmpty());
            }
            // Mended, the site gives what an uninterrupted run gives.
            f.run.setSiteAddress(whole.baseUrl());
            f.run.setResume(HarvestRun::Resume::OnlyUnfinished);
            ASSERT_TRUE(f.runToEnd());
            EXPECT_EQ(f.failures.size(), 2) << f.failures.last().toStdString();
            EXPECT_EQ(f.read(QStringLiteral("QZ.txt")), uninterrupted);
            EXPECT_EQ(f.read(QStringLiteral("QZ.txt.bak")), uninterrupted);
            EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("QZ.txt.part"))));
        }
    }
}

// QZ, whose file holds the towns of a whole harvest (its backup older ones),
// harvested to its end on a site broken from its first answer.
static bool RunOnSiteBrokenAtOnce(SiteProcess& site, HarvestFixture& f, const Path& path, const char* kind)
{
    if (!StartSite(site, {QStringLiteral("--break"), QString::fromLatin1(kind)}))
        return false;
    HarvestQz(f, path, site.baseUrl());
    f.write(QStringLiteral("QZ.txt"), ExpectedFile(QStringLiteral("QZ")));
    f.write(QStringLiteral("QZ.txt.bak"), kOlder);
    return f.runToEnd();
}

TEST(BrokenSite, BrokenFromTheFirstPage)
{
    // A table before the town table shows at once: the towns stand in a later table.
    for (const Path& path : kPaths) {
        SCOPED_TRACE(path.name);
        SiteProcess site;
        HarvestFixture f;
        ASSERT_TRUE(RunOnSiteBrokenAtOnce(site, f, path, "table-before"));
        ASSERT_EQ(f.failures.size(), 1);
        EXPECT_TRUE(f.failures[0].contains(QStringLiteral("a later table does"))) << f.failures[0].toStdString();
        EXPECT_EQ(f.read(QStringLiteral("QZ.txt")), ExpectedFile(QStringLiteral("QZ")));
    }
    // A site whose town table is gone from its first answer on cannot be told
    // from one without towns; the file with towns stays and the end says so.
    for (const Path& path : kPaths) {
        SCOPED_TRACE(path.name);
        SiteProcess site;
        HarvestFixture f;
        QStringList told;
        QObject::connect(&f.run, &HarvestRun::fewerTownsThanBefore,
                         [&](const QStringList&, const QString& message) { told << message; });
        ASSERT_TRUE(RunOnSiteBrokenAtOnce(site, f, path, "no-town-table"));
        EXPECT_TRUE(f.failures.isEmpty());
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("QZ: no towns where the previous harvest had 674, so QZ.txt "
                                                      "was kept as it was")))
            << told[0].toStdString();
        EXPECT_EQ(f.read(QStringLiteral("QZ.txt")), ExpectedFile(QStringLiteral("QZ")));
        EXPECT_EQ(f.read(QStringLiteral("QZ.txt.bak")), kOlder);
    }
}
