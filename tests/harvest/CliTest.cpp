// kestrine-harvest against the local site: same files, exit status, Ctrl-C.

#include "SiteProcess.h"
#include "harvest/cli/ProgressLine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace kestrine::test;

namespace {

// Must stay above kListed, which is built from it: globals of one file are initialised in the
// order they are written.
const QString kData = QStringLiteral(KESTRINE_HARVEST_TEST_DATA);
// The test countries, as a country file lists them for the command line.
const QStringList kListed = {QStringLiteral("--country-file"), kData + QStringLiteral("/Countries.txt")};

// A file that cannot be opened reads as "<missing>", so a failed comparison shows an absent file
// apart from an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns void because ASSERT_TRUE needs it. A failure leaves only this helper and the calling
// test runs on. Comparing the count with the size also catches a short write.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << path.toStdString();
}

// Each test gets its own site, output folder and process. Members are destroyed in reverse order,
// so the program is ended before its folder is removed and before the site goes. Tests set their
// own arguments before each start.
class HarvestCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test goes on without its
        // site.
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
    // No -q here, since the progress lines on standard error are checked below.
    cli.setArguments(kListed + QStringList{QStringLiteral("--site"), site.baseUrl(), QStringLiteral("--output"), folder.path(),
                      QStringLiteral("QZ"), QStringLiteral("QY")});
    cli.start();
    ASSERT_TRUE(cli.waitForFinished(120000));
    // The text after << is evaluated only when the check fails. On success standard error is still
    // unread, and the progress check below can take it.
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(ReadFile(folder.filePath(QStringLiteral("QZ.txt"))), ReadFile(kData + QStringLiteral("/expected-QZ.txt")));
    EXPECT_EQ(ReadFile(folder.filePath(QStringLiteral("QY.txt"))), ReadFile(kData + QStringLiteral("/expected-QY.txt")));
    const QString progress = QString::fromUtf8(cli.readAllStandardError());
    EXPECT_TRUE(progress.contains(QStringLiteral("[QZ] query baz*"))) << progress.toStdString();
}

// Both cases must end with 1, once because nothing answers at the given address, once because
// "../QY" cannot serve as a file name. The case's own arguments follow the shared ones.
TEST_F(HarvestCli, FailedRunAndSkippedCodesExitNonZeroWithAMessage)
{
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--site"), QStringLiteral("http://127.0.0.1:1"), QStringLiteral("QY")}, "query \"a*\""},
        // Only a code the country file does not list can be one that names no file.
        {{QStringLiteral("--site"), site.baseUrl(), QStringLiteral("--any-code"), QStringLiteral("../QY")}, "\"../QY\""},
    };
    for (const auto& c : cases) {
        cli.setArguments(kListed + QStringList{QStringLiteral("-q"), QStringLiteral("-o"), folder.path()} + c.arguments);
        cli.start();
        ASSERT_TRUE(cli.waitForFinished(120000));
        EXPECT_EQ(cli.exitCode(), 1);
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.says))) << err.toStdString();
    }
}

TEST_F(HarvestCli, CodesTheCountryFileLacksAreRefusedBeforeAnySearch)
{
    // The country file beside the program, as a user's run reads it.
    const struct {
        // One unlisted code refuses the whole run: with DE and QZ only QZ is named, yet nothing is
        // harvested for DE either. "*" is listed without a suggestion because no code is close to
        // it.
        QStringList codes;
        const char* says;
    } cases[] = {
        {{QStringLiteral("lu")}, "\"lu\" (did you mean LU?)"},
        {{QStringLiteral("LUX")}, "\"LUX\" (did you mean LU?)"},
        {{QStringLiteral("CON"), QStringLiteral("*")}, "these codes: \"CON\" (did you mean CO?), \"*\""},
        {{QStringLiteral("DE"), QStringLiteral("QZ")}, "this code: \"QZ\"."},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that the empty listing below speaks for this run alone.
        QTemporaryDir out;
        cli.setArguments(QStringList{QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), out.path()} + c.codes);
        cli.start();
        ASSERT_TRUE(cli.waitForFinished(30000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_EQ(cli.exitCode(), 2) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
        // The refusal also has to name the option that lets such a code through.
        EXPECT_TRUE(err.contains(QStringLiteral("--any-code"))) << err.toStdString();
        // Hidden entries count too, so a leftover dot file would fail the check.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << "nothing is written";
    }
    // On purpose: a code the file lacks is harvested as given.
    cli.setArguments({QStringLiteral("-q"), QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), folder.path(),
                      QStringLiteral("--any-code"), QStringLiteral("QY")});
    cli.start();
    ASSERT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(ReadFile(folder.filePath(QStringLiteral("QY.txt"))), ReadFile(kData + QStringLiteral("/expected-QY.txt")));
    // A country file that cannot be read is told, not taken for an empty list.
    cli.setArguments({QStringLiteral("-q"), QStringLiteral("-o"), folder.path(), QStringLiteral("--country-file"),
                      folder.filePath(QStringLiteral("none.txt")), QStringLiteral("QY")});
    // No site is passed: the run is expected to stop at the country file with 2, before any
    // search.
    cli.start();
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 2);
    EXPECT_TRUE(cli.readAllStandardError().contains("none.txt is missing"));
}

TEST_F(HarvestCli, FewerTownsThanTheFileHeldAreToldWithExit3)
{
    // QX: a code the site has no towns for; QY: 16 towns where its file had 40.
    QByteArray forty;
    // Forty lines with different town names, ended by CRLF like the harvested files, make the
    // earlier harvest of QY that 16 towns are measured against.
    for (int i = 0; i < 40; ++i)
        forty += "QY|R|Earlier " + QByteArray::number(i) + "|1|2|3\r\n";
    WriteBytes(folder.filePath(QStringLiteral("QX.txt")), "QX|R|Kept|1|2|3\r\n");
    WriteBytes(folder.filePath(QStringLiteral("QX.txt.bak")), "QX|R|Older|1|2|3\r\n");
    WriteBytes(folder.filePath(QStringLiteral("QY.txt")), forty);
    // The default round must come first. It replaces the 40 towns of QY with 16, so the complete
    // round compares 16 with 16 and says nothing of QY. That round still ends with 3, because QX
    // has no towns again.
    for (const bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "complete" : "default");
        QStringList arguments = {QStringLiteral("-q"), QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"),
                                 folder.path(), QStringLiteral("--any-code"), QStringLiteral("QX"), QStringLiteral("QY")};
        if (complete)
            arguments << QStringLiteral("--complete");
        cli.setArguments(arguments);
        cli.start();
        ASSERT_TRUE(cli.waitForFinished(120000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_EQ(cli.exitCode(), 3) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("QX: no towns where the previous harvest had 1, so QX.txt was "
                                                "kept as it was")))
            << err.toStdString();
        // Told once: the second run finds as many towns of QY as the first wrote.
        EXPECT_EQ(err.contains(QStringLiteral("QY: 16 towns where the previous harvest had 40, kept as QY.txt.bak")),
                  !complete)
            << err.toStdString();
        if (!complete) {
            // Checked only in the first round, the one that is told to have moved the 40 towns
            // aside.
            EXPECT_EQ(ReadFile(folder.filePath(QStringLiteral("QY.txt.bak"))), forty);
        }
        // With no towns found, both the file and its older backup must stay byte for byte; moving
        // QX.txt to the backup would lose the "Older" line.
        EXPECT_EQ(ReadFile(folder.filePath(QStringLiteral("QX.txt"))), QByteArray("QX|R|Kept|1|2|3\r\n"));
        EXPECT_EQ(ReadFile(folder.filePath(QStringLiteral("QX.txt.bak"))), QByteArray("QX|R|Older|1|2|3\r\n"));
    }
}

TEST(HarvestCliComplete, SearchesItCannotNarrowAreNamedAndExit3)
{
    // More towns of exactly one name than a page shows: no longer prefix
    // tells them apart, so the complete harvest cannot promise them all.
    QTemporaryDir dir;
    QFile data(dir.filePath(QStringLiteral("same-name.txt")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    // Rows 0 to 209 share one name. Rows 210 to 229 get 20 different ones, since 210 % 26 is 2 and
    // 229 % 26 is 21: "Otherc" to "Otherv".
    for (int i = 0; i < 230; ++i) {
        const QString name = i < 210 ? QStringLiteral("Samestad") : QStringLiteral("Other%1").arg(QChar(u'a' + i % 26));
        // Each arg() fills every place of the lowest marker left, so the name goes into both %2
        // fields. The coordinates grow by 0.01 a row (row 5 is at 10.05000, 20.05000), which keeps
        // the towns of one name apart by their place.
        data.write(QStringLiteral("%1\t%2\t%2\t\t%3\t%4\tP\tPPL\tQZ\t\tNorth\t\t\t\t1000\t\t-9999\tEurope/Berlin\t2024-01-01\n")
                       .arg(200000 + i)
                       .arg(name)
                       .arg(10 + i * 0.01, 0, 'f', 5)
                       .arg(20 + i * 0.01, 0, 'f', 5)
                       .toUtf8());
    }
    // Closed before the site starts, so that the buffered rows are on disk when it reads them.
    data.close();
    SiteProcess site;
    ASSERT_TRUE(site.start({QStringLiteral("--data"), data.fileName()})) << site.why().toStdString();
    QProcess cli;
    cli.setProgram(QStringLiteral(KESTRINE_HARVEST_PROGRAM));
    cli.setArguments(kListed + QStringList{QStringLiteral("--site"), site.baseUrl(), QStringLiteral("-o"), dir.filePath(QStringLiteral("out")),
                      QStringLiteral("--complete"), QStringLiteral("QZ")});
    cli.start();
    ASSERT_TRUE(cli.waitForFinished(120000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    EXPECT_EQ(cli.exitCode(), 3) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Unresolved searches: 1 (QZ samestad*)."))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("1 search could not be narrowed"))) << err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out/QZ.txt")))) << "the country is still written";

    // The default harvest of the same site has nothing to warn about.
    cli.setArguments(kListed + QStringList{QStringLiteral("-q"), QStringLiteral("--site"), site.baseUrl(), QStringLiteral("-o"),
                      dir.filePath(QStringLiteral("default")), QStringLiteral("QZ")});
    // The output goes to a folder of its own: beside the complete run's QZ.txt, a smaller result
    // could be told as fewer towns and end with 3.
    cli.start();
    ASSERT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
}

TEST_F(HarvestCli, CtrlCClosesTheCurrentFileAndExits130)
{
    cli.setArguments(kListed + QStringList{QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), folder.path(), QStringLiteral("QZ"),
                      QStringLiteral("QY")});
    cli.start();
    // Interrupt once the refinement of "b*" is under way.
    cli.setReadChannel(QProcess::StandardError);
    QByteArray err;
    // Output may arrive in pieces, so it is gathered until the query shows up. The wait watches
    // the current read channel, hence the switch to standard error above; it gives up after 30
    // seconds without output or when the program ends.
    while (!err.contains("query ba*") && cli.waitForReadyRead(30000))
        err += cli.readAllStandardError();
    ASSERT_TRUE(err.contains("query ba*")) << err.toStdString();
    ::kill(pid_t(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(30000));
    // A process killed by the signal itself would give CrashExit, so this shows that the program
    // handled SIGINT and left on its own.
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    // 128 plus 2, the number of SIGINT, as shells report an interrupted command.
    EXPECT_EQ(cli.exitCode(), 130);
    const QByteArray written = ReadFile(folder.filePath(QStringLiteral("QZ.txt")));
    const QByteArray expected = ReadFile(kData + QStringLiteral("/expected-QZ.txt"));
    // What was written must be whole lines and the beginning of the full file: not empty, not cut
    // within a line, nothing out of order. "<missing>" fails here as well.
    EXPECT_TRUE(written.size() > 0 && written.endsWith("\r\n") && expected.startsWith(written));
    // QY comes second on the command line, so its file must not have been begun.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("QY.txt"))));
}

TEST(ProgressLine, EstimatesTheTimeLeftFromWhatThisRunDid)
{
    const struct {
        // In order: share done, share at the start, towns, searches, seconds. In the second case
        // 100 searches in 50 s give 2.0 a second, and 0.75 left at 0.25 per 50 s gives 150 s, or
        // 0:02:30. The resumed run gained 0.10 in 3600 s, so the 0.40 left takes 14400 s, or
        // 4:00:00. With no time passed or nothing left, no estimate is shown.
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
