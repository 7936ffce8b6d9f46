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
