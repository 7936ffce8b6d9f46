// kestrine-harvest against the local site: same files, exit status, Ctrl-C.

#include "SiteProcess.h"
#include "harvest/cli/ProgressLine.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace kestrine::test;

namespace {

const QString kData = QStringLiteral(KESTRINE_HARVEST_TEST_DATA);

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class HarvestCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.start({QStringLiteral("--data"), kData + QStringLiteral("/two-level-cut-off.txt")}))
            << site.why().toStdString();
        cli.setProgram(QStringLiteral(KESTRINE_HARVEST_PROGRAM));
    }
    SiteProcess site;
    QTemporaryDir folder;
    QProcess cli;
};

} // namespace

TEST_F(HarvestCli, WritesTheSameFilesAsTheRun)
{
    cli.setArguments({QStringLiteral("--site"), site.baseUrl(), QStringLiteral("--output"), folder.path(),
                      QStringLiteral("QZ"), QStringLiteral("QY")});
    cli.start();
    ASSERT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(ReadFile(folder.filePath(QStringLiteral("QZ.txt"))), ReadFile(kData + QStringLiteral("/expected-QZ.txt")));
    EXPECT_EQ(ReadFile(folder.filePath(QStringLiteral("QY.txt"))), ReadFile(kData + QStringLiteral("/expected-QY.txt")));
    const QString progress = QString::fromUtf8(cli.readAllStandardError());
    EXPECT_TRUE(progress.contains(QStringLiteral("[QZ] query baz*"))) << progress.toStdString();
}

TEST_F(HarvestCli, FailedRunAndSkippedCodesExitNonZeroWithAMessage)
{
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--site"), QStringLiteral("http://127.0.0.1:1"), QStringLiteral("QY")}, "query \"a*\""},
        {{QStringLiteral("--site"), site.baseUrl(), QStringLiteral("../QY")}, "\"../QY\""},
    };
    for (const auto& c : cases) {
        cli.setArguments(QStringList{QStringLiteral("-q"), QStringLiteral("-o"), folder.path()} + c.arguments);
        cli.start();
        ASSERT_TRUE(cli.waitForFinished(120000));
        EXPECT_EQ(cli.exitCode(), 1);
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.says))) << err.toStdString();
    }
}

TEST(HarvestCliComplete, SearchesItCannotNarrowAreNamedAndExit3)
{
    // More towns of exactly one name than a page shows: no longer prefix
    // tells them apart, so the complete harvest cannot promise them all.
    QTemporaryDir dir;
    QFile data(dir.filePath(QStringLiteral("same-name.txt")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    for (int i = 0; i < 230; ++i) {
        const QString name = i < 210 ? QStringLiteral("Samestad") : QStringLiteral("Other%1").arg(QChar(u'a' + i % 26));
        data.write(QStringLiteral("%1\t%2\t%2\t\t%3\t%4\tP\tPPL\tQZ\t\tNorth\t\t\t\t1000\t\t-9999\tEurope/Berlin\t2024-01-01\n")
                       .arg(200000 + i)
                       .arg(name)
                       .arg(10 + i * 0.01, 0, 'f', 5)
                       .arg(20 + i * 0.01, 0, 'f', 5)
                       .toUtf8());
    }
    data.close();
    SiteProcess site;
    ASSERT_TRUE(site.start({QStringLiteral("--data"), data.fileName()})) << site.why().toStdString();
    QProcess cli;
    cli.setProgram(QStringLiteral(KESTRINE_HARVEST_PROGRAM));
    cli.setArguments({QStringLiteral("--site"), site.baseUrl(), QStringLiteral("-o"), dir.filePath(QStringLiteral("out")),
                      QStringLiteral("--complete"), QStringLiteral("QZ")});
    cli.start();
    ASSERT_TRUE(cli.waitForFinished(120000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    EXPECT_EQ(cli.exitCode(), 3) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Unresolved searches: 1 (QZ samestad*)."))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("1 search could not be narrowed"))) << err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out/QZ.txt")))) << "the country is still written";

    // The default harvest of the same site has nothing to warn about.
    cli.setArguments({QStringLiteral("-q"), QStringLiteral("--site"), site.baseUrl(), QStringLiteral("-o"),
                      dir.filePath(QStringLiteral("default")), QStringLiteral("QZ")});
    cli.start();
    ASSERT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
}

TEST_F(HarvestCli, CtrlCClosesTheCurrentFileAndExits130)
{
    cli.setArguments({QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), folder.path(), QStringLiteral("QZ"),
                      QStringLiteral("QY")});
    cli.start();
    // Interrupt once the refinement of "b*" is under way.
    cli.setReadChannel(QProcess::StandardError);
    QByteArray err;
    while (!err.contains("query ba*") && cli.waitForReadyRead(30000))
        err += cli.readAllStandardError();
    ASSERT_TRUE(err.contains("query ba*")) << err.toStdString();
    ::kill(pid_t(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 130);
    const QByteArray written = ReadFile(folder.filePath(QStringLiteral("QZ.txt")));
    const QByteArray expected = ReadFile(kData + QStringLiteral("/expected-QZ.txt"));
    EXPECT_TRUE(written.size() > 0 && written.endsWith("\r\n") && expected.startsWith(written));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("QY.txt"))));
}

TEST(ProgressLine, EstimatesTheTimeLeftFromWhatThisRunDid)
{
    const struct {
        kestrine::ProgressFigures figures;
        const char* text;
    } cases[] = {
        {{0.0, 0.0, 0, 0, 0.0}, "0.0%  towns 0  0.0 searches/s"},
        {{0.25, 0.0, 12345, 100, 50.0}, "25.0%  towns 12,345  2.0 searches/s  about 0:02:30 left"},
        // A resumed run: only the share gained since the start counts for the rate.
        {{0.60, 0.50, 10, 20, 3600.0}, "60.0%  towns 10  0.0 searches/s  about 4:00:00 left"},
        {{1.0, 0.0, 5, 26, 13.0}, "100.0%  towns 5  2.0 searches/s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kestrine::ProgressText(c.figures), QString::fromLatin1(c.text)) << c.text;
}
