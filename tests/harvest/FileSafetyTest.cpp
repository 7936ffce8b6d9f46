// What a run leaves in the folder however it ends, resuming, and one run per
// folder: against the local site with a small extract and whole expected files.

#include "ExpectedFiles.h"
#include "SiteProcess.h"
#include "harvest/files/HarvestFolderLock.h"
#include "harvest/files/HarvestJournal.h"
#include "harvest/files/RunFile.h"
#include "harvest/run/HarvestRun.h"
#include "platform/PageEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Runs harvests against a local site process and compares what they leave in a temporary folder,
// byte for byte, with expected files. Harvest runs inside the test process and can act when a
// chosen query is announced, which is how a run is stopped, abandoned or overlapped by another.
// The command-line helpers start the program as a child, wait for a query on its standard error
// and then signal it. Tests of resuming leave a country unfinished in one of these ways, end that
// run so that the folder is free, and start a second one on the same folder.
const QString kData = QStringLiteral(KESTRINE_HARVEST_TEST_DATA);
// The test countries, as a country file lists them for the command line.
const QStringList kListed = {QStringLiteral("--country-file"), kData + QStringLiteral("/Countries.txt")};

// A process that has already ended has no id: kill(0, …) would signal the whole
// process group, the test runner with it.
void SignalIfRunning(const QProcess& process, int signal)
{
    if (process.processId() > 0)
        ::kill(pid_t(process.processId()), signal);
}
// A marker and not an empty array, so that an absent file and an empty one compare as different.
// It also differs from the text ExpectedFile gives for a missing expected file, so two missing
// files never pass as equal.
const QByteArray kMissing = "<missing>";

// A file that exists but cannot be opened reads as missing too.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : kMissing;
}

// Replaces what the file held. A failed open is recorded as a fatal failure but leaves only this
// helper; the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Expected(const QString& code)
{
    return ExpectedFile(code);
}

// One harvest of the given codes into a folder, as the command line wires it.
struct Harvest {
    Harvest(const QString& site, const QString& folder, const QStringList& codes) : list(codes)
    {
        run.setCountryList(&list);
        run.setSiteAddress(site);
        run.setOutputFolder(folder);
        run.setDecimalSeparator(u'.');
        // Kept short for the case in which the site is gone and tries are repeated.
        run.setRetryPauseMs(20);
        QObject::connect(&run, &HarvestRun::runFailed, [this](const QString& m) { failures << m; });
        QObject::connect(&run, &HarvestRun::noticed, [this](const QString& m) { notices << m; });
    }

    // Runs until the end, or until `action` has been called on the
    // announcement of `query` and asks to leave the run where it is (true).
    bool go(const QString& query = {}, const std::function<bool()>& action = {})
    {
        // The loop is the context of both connections below, so they end with it when go returns.
        // A run that is left unfinished can then no longer reach the local variables the lambda
        // refers to.
        QEventLoop loop;
        QObject::connect(&run, &HarvestRun::runFinished, &loop, &QEventLoop::quit);
        bool acted = false;
        QObject::connect(&run, &HarvestRun::queryChanged, &loop, [&](const QString& q) {
            // The same query can be announced again, for instance by the next country; the action
            // is called just the first time.
            if (q == query && !acted) {
                acted = true;
                if (action())
                    loop.quit();
            }
        });
        // A run that hangs ends the wait after two minutes. The result does not tell this apart,
        // so callers also check the failures and the files.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        run.Start();
        // If Start has already ended the run, runFinished came before the loop was running, when
        // quit has no effect; exec would then sit until the timer fires.
        if (run.isRunning())
            loop.exec();
        // Without a query the result is true however the run ended. With one, false means that the
        // query was never announced, so the action never happened.
        return acted || query.isEmpty();
    }

    // Declared before the run, which is given its address: the list is built first and destroyed
    // after the run.
    CodeList list;
    HarvestRun run;
    QStringList failures;
    QStringList notices;
};

// Each test gets a site process and an empty folder of its own, so no journal, lock or file passes
// from one test to the next.
class FileSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test goes on without a
        // site.
        ASSERT_TRUE(site.start({QStringLiteral("--data"), kData + QStringLiteral("/two-level-cut-off.txt")}))
            << site.why().toStdString();
    }
    QString path(const QString& name) const { return folder.filePath(name); }

    SiteProcess site;
    QTemporaryDir folder;
};

} // namespace

// Crosses four ends of a run with three states of the folder before it. The end is brought about
// when m* is announced, the files are compared, and an unfinished country is then continued to its
// full file.
TEST_F(FileSafety, EveryEndKeepsTheMostRecentCompleteHarvest)
{
    enum class End { Completes, Fails, Stopped, Killed };
    enum class Before { Nothing, Current, CurrentAndBackup };
    const QByteArray previous = "previous QZ\r\n";
    const QByteArray older = "older QZ\r\n";
    const QByteArray full = Expected(QStringLiteral("QZ"));
    // When m* is announced, the towns under a to l have been written and those from m on have not.
    // Letters are compared without their accents, so a town that begins with Ä counts under a.
    const QByteArray partial = ExpectedLines(QStringLiteral("QZ"), QStringLiteral("abcdefghijkl"));
    // With no towns before m, the part file checks below would prove nothing.
    ASSERT_FALSE(partial.isEmpty());

    // A completed run turns the current file into the backup and drops the older backup. A failed
    // or killed run touches neither and leaves its lines in the part file. A stopped run puts its
    // partial lines in place, with the previous file as backup, and still keeps the part file for
    // a resume.
    const struct {
        End end;
        Before before;
        QByteArray current, backup, part; // after the run
    } cases[] = {
        {End::Completes, Before::Nothing, full, kMissing, kMissing},
        {End::Completes, Before::Current, full, previous, kMissing},
        {End::Completes, Before::CurrentAndBackup, full, previous, kMissing},
        {End::Fails, Before::Nothing, kMissing, kMissing, partial},
        {End::Fails, Before::Current, previous, kMissing, partial},
        {End::Fails, Before::CurrentAndBackup, previous, older, partial},
        {End::Stopped, Before::Nothing, partial, kMissing, partial},
        {End::Stopped, Before::Current, partial, previous, partial},
        {End::Stopped, Before::CurrentAndBackup, partial, previous, partial},
        {End::Killed, Before::Nothing, kMissing, kMissing, partial},
        {End::Killed, Before::Current, previous, kMissing, partial},
        {End::Killed, Before::CurrentAndBackup, previous, older, partial},
    };
    for (const auto& c : cases) {
        // The numbers are the positions in the two enums: "end 2, before 1" is a stopped run over
        // a current file.
        const std::string label = "end " + std::to_string(int(c.end)) + ", before " + std::to_string(int(c.before));
        QTemporaryDir dir;
        auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
        if (c.before != Before::Nothing)
            WriteFile(at("QZ.txt"), previous);
        if (c.before == Before::CurrentAndBackup)
            WriteFile(at("QZ.txt.bak"), older);

        // It is a separate process, because the shared site must still be there for the resume
        // below.
        SiteProcess dying; // the failing case loses its site in the middle
        if (c.end == End::Fails) {
            ASSERT_TRUE(dying.start({QStringLiteral("--data"), kData + QStringLiteral("/two-level-cut-off.txt")}));
        }
        // Held by pointer so that it can be destroyed before the files are read. For the killed
        // case that destruction is the kill.
        auto harvest = std::make_unique<Harvest>(c.end == End::Fails ? dying.baseUrl() : site.baseUrl(), dir.path(),
                                                 QStringList{QStringLiteral("QZ")});
        // False lets the loop run on until the run reports its end, which a stop or a lost site
        // also leads to. True leaves the loop with the run still in the middle of the country.
        const bool reached = harvest->go(QStringLiteral("m*"), [&] {
            switch (c.end) {
            case End::Completes: return false;
            case End::Fails: dying.kill(); return false;
            case End::Stopped: harvest->run.Stop(); return false;
            case End::Killed: return true; // the run is destroyed below without an end
            }
            return false;
        });
        ASSERT_TRUE(reached) << label;
        // A stop is an end that was asked for, so it reports no failure.
        EXPECT_EQ(harvest->failures.size(), c.end == End::Fails ? 1 : 0) << label;
        // EXPECT_EQ does not end the test, so the list may still be empty here and must not be
        // indexed.
        if (c.end == End::Fails && !harvest->failures.isEmpty()) {
            EXPECT_TRUE(harvest->failures[0].contains(at("QZ.txt.part"))) << harvest->failures[0].toStdString();
        }
        // The run has to be gone before the files are read and before the next run wants the same
        // folder.
        harvest.reset();

        EXPECT_EQ(ReadFile(at("QZ.txt")), c.current) << label;
        EXPECT_EQ(ReadFile(at("QZ.txt.bak")), c.backup) << label;
        EXPECT_EQ(ReadFile(at("QZ.txt.part")), c.part) << label;

        if (c.end == End::Completes)
            continue;
        // The next run continues the country; its end rotates the most recent
        // complete file into the backup, never the partial one.
        Harvest again(site.baseUrl(), dir.path(), {QStringLiteral("QZ")});
        again.run.setResume(HarvestRun::Resume::Unfinished);
        ASSERT_TRUE(again.go());
        EXPECT_TRUE(again.failures.isEmpty()) << again.failures.join('\n').toStdString();
        EXPECT_EQ(ReadFile(at("QZ.txt")), full) << label;
        // After a stop the current file was the partial one, yet the backup is still the previous
        // complete file. Where nothing was there before, the partial file is not kept as a backup
        // either. After a failure or a kill, the older backup gives way to the previous file.
        EXPECT_EQ(ReadFile(at("QZ.txt.bak")), c.before == Before::Nothing ? kMissing : previous) << label;
        EXPECT_EQ(ReadFile(at("QZ.txt.part")), kMissing) << label;
    }
}

TEST_F(FileSafety, ResumeAfterAKillAnywhereEqualsAnUninterruptedRun)
{
    // The points are spread over the order of the queries, from the first letter to the last and
    // at two and three letters between, so that the journal is resumed from different depths.
    for (const char* point : {"a*", "ba*", "baz*", "bb*", "z*"}) {
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("QZ.txt")), "previous QZ\r\n");
        {
            // The inner block destroys this run before the next one starts; while it lives, the
            // folder counts as in use.
            Harvest killed(site.baseUrl(), dir.path(), {QStringLiteral("QZ"), QStringLiteral("QY")});
            ASSERT_TRUE(killed.go(QString::fromLatin1(point), [] { return true; })) << point;
        }
        Harvest resumed(site.baseUrl(), dir.path(), {QStringLiteral("QZ"), QStringLiteral("QY")});
        resumed.run.setResume(HarvestRun::Resume::OnlyUnfinished);
        ASSERT_TRUE(resumed.go());
        EXPECT_TRUE(resumed.failures.isEmpty()) << resumed.failures.join('\n').toStdString();
        EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("QZ.txt"))), Expected(QStringLiteral("QZ"))) << point;
        EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("QY.txt"))), Expected(QStringLiteral("QY"))) << point;
        // The file from before the kill becomes the backup when the resumed run commits QZ.
        EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("QZ.txt.bak"))), QByteArray("previous QZ\r\n")) << point;
        // The resumed run finishes both countries of the killed one, not just QZ.
        EXPECT_EQ(resumed.run.CountriesDone(), 2) << point;
    }
}

TEST_F(FileSafety, CommandLineResumesAfterSigkill)
{
    QProcess cli;
    cli.setProgram(QStringLiteral(KESTRINE_HARVEST_PROGRAM));
    cli.setArguments(kListed + QStringList{QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), folder.path(), QStringLiteral("QZ"),
                      QStringLiteral("QY")});
    // waitForReadyRead waits on the current read channel, and the queries are announced on
    // standard error.
    cli.setReadChannel(QProcess::StandardError);
    cli.start();
    QByteArray err;
    // The text can arrive in pieces, so it is gathered until the query is complete. The wait also
    // ends when the program exits or is silent for 30 seconds, which the check after the loop
    // catches.
    while (!err.contains("query bab*") && cli.waitForReadyRead(30000))
        err += cli.readAllStandardError();
    ASSERT_TRUE(err.contains("query bab*")) << err.toStdString();
    ::kill(pid_t(cli.processId()), SIGKILL);
    // The same QProcess is started again below, which it allows only after the killed process has
    // ended.
    ASSERT_TRUE(cli.waitForFinished(30000));

    // The killed holder's lock does not block the next run.
    cli.setArguments(kListed + QStringList{QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), folder.path(),
                      QStringLiteral("--resume"), QStringLiteral("QZ"), QStringLiteral("QY")});
    cli.start();
    ASSERT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(ReadFile(path(QStringLiteral("QZ.txt"))), Expected(QStringLiteral("QZ")));
    EXPECT_EQ(ReadFile(path(QStringLiteral("QY.txt"))), Expected(QStringLiteral("QY")));
}

TEST_F(FileSafety, ASecondRunOnTheFolderIsRefusedWhileTheFirstRuns)
{
    Harvest first(site.baseUrl(), folder.path(), {QStringLiteral("QZ")});
    Harvest second(site.baseUrl(), folder.path(), {QStringLiteral("QY")});
    ASSERT_TRUE(first.go(QStringLiteral("c*"), [&] {
        // Called from inside the first run's announcement, so the first is certain to be under
        // way. Both runs are in one process, so the folder must be refused within a process as
        // well.
        second.run.Start();
        return false;
    }));
    ASSERT_EQ(second.failures.size(), 1);
    EXPECT_TRUE(second.failures[0].contains(QStringLiteral("in use by another harvest"))) << second.failures[0].toStdString();
    // The message names the process that holds the folder, which here is the test itself.
    EXPECT_TRUE(second.failures[0].contains(QString::number(QCoreApplication::applicationPid())))
        << second.failures[0].toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("QY.txt"))));
    EXPECT_TRUE(first.failures.isEmpty());
    EXPECT_EQ(ReadFile(path(QStringLiteral("QZ.txt"))), Expected(QStringLiteral("QZ")));

    // Once the first has ended, the folder is free.
    second.failures.clear();
    // The refused run object is started again as it is; the refusal leaves it usable.
    ASSERT_TRUE(second.go());
    EXPECT_TRUE(second.failures.isEmpty()) << second.failures.join('\n').toStdString();
    EXPECT_EQ(ReadFile(path(QStringLiteral("QY.txt"))), Expected(QStringLiteral("QY")));
}

TEST_F(FileSafety, AWriteErrorEndsTheRunWithTheSystemsReason)
{
    // The country's lines go to a disk that is full.
    SetWriteFaultHook([](const QString& p) { return p.endsWith(QStringLiteral("QZ.txt.part")) ? ENOSPC : 0; });
    // The hook is shared by the whole process. The guard takes it out on each way out of the test,
    // also when an ASSERT returns early, so that later tests can write again.
    const auto restore = qScopeGuard([] { SetWriteFaultHook(nullptr); });
    WriteFile(path(QStringLiteral("QZ.txt")), "previous QZ\r\n");
    Harvest harvest(site.baseUrl(), folder.path(), {QStringLiteral("QZ"), QStringLiteral("QY")});
    ASSERT_TRUE(harvest.go());

    ASSERT_EQ(harvest.failures.size(), 1);
    EXPECT_TRUE(harvest.failures[0].contains(QStringLiteral("No space left on device"))) << harvest.failures[0].toStdString();
    EXPECT_EQ(ReadFile(path(QStringLiteral("QZ.txt"))), QByteArray("previous QZ\r\n"));
    // The error ends the whole run and not just the country: QY comes after QZ and was never put
    // in place.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("QY.txt"))));
}

// The templates record is a run file like the others: a full disk while it is
// written ends the run as a full disk anywhere else does.
TEST_F(FileSafety, AFullDiskWhileTheTemplatesRecordIsWrittenEndsTheRun)
{
    // The fault hits just the new file written for the record. The record's own name must
    // therefore not exist afterwards, as the last check shows.
    SetWriteFaultHook([](const QString& p) { return p.endsWith(QStringLiteral(".kestrine-templates.new")) ? ENOSPC : 0; });
    const auto restore = qScopeGuard([] { SetWriteFaultHook(nullptr); });
    Harvest harvest(site.baseUrl(), folder.path(), {QStringLiteral("QZ"), QStringLiteral("QY")});
    ASSERT_TRUE(harvest.go());

    ASSERT_EQ(harvest.failures.size(), 1);
    EXPECT_TRUE(harvest.failures[0].contains(QStringLiteral("No space left on device"))) << harvest.failures[0].toStdString();
    EXPECT_TRUE(harvest.failures[0].contains(QStringLiteral(".kestrine-templates"))) << harvest.failures[0].toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("QY.txt")))) << "the run ended at QZ";
    EXPECT_FALSE(QFile::exists(path(QStringLiteral(".kestrine-templates"))));
}

// An unreadable templates record is kept beside its place, and the end of the
// run names it; the countries harvested start a new record.
TEST_F(FileSafety, AnUnreadableTemplatesRecordIsKeptAndTheRunSaysWhere)
{
    // JSON that breaks off in the middle of an object, as a half-written record would.
    WriteFile(path(QStringLiteral(".kestrine-templates")), "{\"files\": {\"DE\": ");
    Harvest harvest(site.baseUrl(), folder.path(), {QStringLiteral("QZ"), QStringLiteral("QY")});
    ASSERT_TRUE(harvest.go());
    EXPECT_TRUE(harvest.failures.isEmpty()) << harvest.failures.join('\n').toStdString();
    // The name ends in a part that is not known beforehand, hence the pattern. Names that begin
    // with a dot are listed only with QDir::Hidden.
    const QStringList kept = QDir(folder.path())
                                 .entryList({QStringLiteral(".kestrine-templates.unreadable-*")},
                                            QDir::Files | QDir::Hidden);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(ReadFile(path(kept[0])), QByteArray("{\"files\": {\"DE\": "));
    // Keeping the record aside is told as one notice for the run; it is not a failure, and both
    // countries are harvested.
    ASSERT_EQ(harvest.notices.size(), 1) << harvest.notices.join('\n').toStdString();
    EXPECT_TRUE(harvest.notices[0].contains(kept[0])) << harvest.notices[0].toStdString();
    EXPECT_EQ(ReadFile(path(QStringLiteral("QY.txt"))), Expected(QStringLiteral("QY")));
}

namespace {

// The exit code stays at -1 when the program does not end in time, which matches none of the codes
// the tests expect.
struct CliEnd {
    int exitCode = -1;
    QString err;
};

// Runs the program to its end and gathers its exit code and its messages. After two minutes it
// gives up, and the QProcess going out of scope kills the child.
CliEnd RunCli(const QStringList& arguments)
{
    QProcess cli;
    cli.start(QStringLiteral(KESTRINE_HARVEST_PROGRAM), kListed + arguments);
    CliEnd end;
    if (!cli.waitForFinished(120000))
        return end;
    // A crash has no exit code of its own, so it is given 128 + 6 = 134, which no test takes for a
    // success or for an orderly refusal with 1.
    end.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : 128 + SIGABRT;
    end.err = QString::fromLocal8Bit(cli.readAllStandardError());
    return end;
}

// A command-line harvest of QZ and QY with the default template, killed in
// the middle of QZ.
bool KillCliInQz(const QString& site, const QString& folder)
{
    QProcess cli;
    cli.setReadChannel(QProcess::StandardError);
    cli.start(QStringLiteral(KESTRINE_HARVEST_PROGRAM),
              kListed + QStringList{QStringLiteral("-s"), site, QStringLiteral("-o"), folder, QStringLiteral("QZ"), QStringLiteral("QY")});
    QByteArray err;
    while (!err.contains("query bab*") && cli.waitForReadyRead(30000))
        err += cli.readAllStandardError();
    SignalIfRunning(cli, SIGKILL);
    cli.waitForFinished(30000);
    // False means that the program ended or fell silent before bab*, so that no half-done QZ can
    // be relied on; callers assert the result.
    return err.contains("query bab*");
}

} // namespace

// A resume goes on with the template and site the lines so far were made
// with, and says so: a file never holds two kinds of line or two sites' towns.
TEST_F(FileSafety, CommandLineResumeNeverMixesTemplatesOrSites)
{
    // It serves the same extract as the first site, so the files would look alike from either; the
    // notice is what shows which site was used.
    SiteProcess other;
    ASSERT_TRUE(other.start({QStringLiteral("--data"), kData + QStringLiteral("/two-level-cut-off.txt")}));
    const struct {
        const char* name;
        QStringList arguments;
        const char* notice;
    } cases[] = {
        {"a preset", {QStringLiteral("--preset"), QStringLiteral("csv")}, "continues with the template it began with"},
        {"a template", {QStringLiteral("-t"), QStringLiteral("%County%")}, "continues with the template it began with"},
        {"another site", {QStringLiteral("-s"), other.baseUrl()}, "continues with the site it began with"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(KillCliInQz(site.baseUrl(), dir.path()));
        // The case's arguments follow the usual ones, so the last case gives -s twice, and its
        // notice shows that the other site was asked for.
        const CliEnd end = RunCli(QStringList{QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), dir.path(),
                                              QStringLiteral("--resume")}
                                  + c.arguments + QStringList{QStringLiteral("QZ"), QStringLiteral("QY")});
        EXPECT_EQ(end.exitCode, 0) << end.err.toStdString();
        EXPECT_TRUE(end.err.contains(QLatin1String(c.notice))) << end.err.toStdString();
        EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("QZ.txt"))), Expected(QStringLiteral("QZ")));
        // QY is compared with the default lines as well: the whole resumed run keeps the first
        // template, not just the country that was begun.
        EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("QY.txt"))), Expected(QStringLiteral("QY")));
    }
}

// A country begun by the other harvest mode is refused before anything is
// harvested: the country after it is not harvested in the wrong mode first.
TEST_F(FileSafety, CommandLineResumeInTheOtherModeIsRefusedBeforeAnySearch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(KillCliInQz(site.baseUrl(), dir.path()));
    const QByteArray partBefore = ReadFile(dir.filePath(QStringLiteral("QZ.txt.part")));
    // QY is named before QZ on purpose. A run that checked each country only on reaching it would
    // harvest QY first.
    const CliEnd end = RunCli({QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), dir.path(),
                               QStringLiteral("--resume"), QStringLiteral("--complete"), QStringLiteral("QY"),
                               QStringLiteral("QZ")});
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_TRUE(end.err.contains(QLatin1String("Cannot continue the harvest of QZ: it was begun by the default harvest")))
        << end.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("QY.txt"))));
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("QZ.txt.part"))), partBefore);
}

// A run that is handed a different template than its unfinished country
// began with (a caller that did not ask the resume policy) refuses it.
TEST_F(FileSafety, ARunNeverAddsLinesOfAnotherTemplateToAnUnfinishedCountry)
{
    {
        // The run is destroyed at the end of the block, in the middle of QZ, which leaves the part
        // file and the journal behind and frees the folder.
        Harvest killed(site.baseUrl(), folder.path(), {QStringLiteral("QZ")});
        ASSERT_TRUE(killed.go(QStringLiteral("bab*"), [] { return true; }));
    }
    const QByteArray partBefore = ReadFile(path(QStringLiteral("QZ.txt.part")));
    Harvest resumed(site.baseUrl(), folder.path(), {QStringLiteral("QZ")});
    resumed.run.setOutputFormat(QStringLiteral("%County%;%Country%"));
    resumed.run.setResume(HarvestRun::Resume::Unfinished);
    // go returns true for a refused run too, as it was given no query; the refusal shows in the
    // failures.
    ASSERT_TRUE(resumed.go());
    ASSERT_EQ(resumed.failures.size(), 1);
    EXPECT_TRUE(resumed.failures[0].contains(QStringLiteral("%County%;%Country%"))) << resumed.failures[0].toStdString();
    // Not one byte was added or cut off before the refusal.
    EXPECT_EQ(ReadFile(path(QStringLiteral("QZ.txt.part"))), partBefore);
}

// A journal that cannot be read ends --resume with a message naming the
// file, never an abort; a resume with nothing to continue exits with 1.
TEST_F(FileSafety, CommandLineResumeWithoutAUsableJournalSaysWhyAndExitsOne)
{
    // Each case prepares the folder through a plain function pointer, which lambdas without
    // captures convert to. They get the journal's base path and add .0 or .1 themselves to reach
    // one of its files.
    const struct {
        const char* name;
        void (*make)(const QString& journal);
        const char* says;
    } cases[] = {
        {"garbage", [](const QString& j) { WriteFile(j + QStringLiteral(".0"), "garbage\n"); }, ".kestrine-journal.0"},
        {"a folder", [](const QString& j) { QDir().mkpath(j + QStringLiteral(".1")); }, ".kestrine-journal.1"},
        {"a link",
         [](const QString& j) { QFile::link(QStringLiteral("/etc/hostname"), j + QStringLiteral(".1")); },
         "symbolic link"},
        {"no journal", [](const QString&) {}, "passed over"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        c.make(dir.filePath(QStringLiteral(".kestrine-journal")));
        const CliEnd end = RunCli({QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), dir.path(),
                                   QStringLiteral("--resume"), QStringLiteral("QZ")});
        EXPECT_EQ(end.exitCode, 1) << end.err.toStdString();
        EXPECT_TRUE(end.err.contains(QLatin1String(c.says))) << end.err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("QZ.txt"))));
    }
}

// A resume that finds a commit a kill interrupted finishes it and says so,
// never that it passed the country over.
TEST_F(FileSafety, CommandLineResumeFinishesAnInterruptedCommitAndSaysSo)
{
    {
        HarvestJournal journal(folder.path());
        // The 6 equals the length of the part file written next: four bytes for QZ|1 and two for
        // the line end.
        journal.put(JournalEntry{QStringLiteral("QZ"), "s", 6, 1, {}, false});
        WriteFile(path(QStringLiteral("QZ.txt.part")), "QZ|1\r\n");
        // The commit is begun and never finished: the part file still has its own name when the
        // block closes the journal, as after a kill at this point.
        journal.beginCommit(QStringLiteral("QZ"));
    }
    const CliEnd end = RunCli({QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), folder.path(),
                               QStringLiteral("--resume"), QStringLiteral("QZ")});
    EXPECT_EQ(end.exitCode, 0) << end.err.toStdString();
    EXPECT_FALSE(end.err.contains(QStringLiteral("passed over"))) << end.err.toStdString();
    EXPECT_TRUE(end.err.contains(QStringLiteral("put in place"))) << end.err.toStdString();
    // These are the part file's bytes and not the site's towns for QZ, so the commit was finished
    // without harvesting the country again.
    EXPECT_EQ(ReadFile(path(QStringLiteral("QZ.txt"))), QByteArray("QZ|1\r\n"));
}

namespace {

// A command-line run that is sent SIGINT once it has searched `query`.
CliEnd InterruptCliAt(const QStringList& arguments, const QByteArray& query)
{
    QProcess cli;
    cli.setReadChannel(QProcess::StandardError);
    cli.start(QStringLiteral(KESTRINE_HARVEST_PROGRAM), kListed + arguments);
    QByteArray err;
    while (!err.contains(query) && cli.waitForReadyRead(30000))
        err += cli.readAllStandardError();
    // The program may have ended before the query came, and then there is no process to signal.
    SignalIfRunning(cli, SIGINT);
    CliEnd end;
    if (!cli.waitForFinished(60000))
        return end;
    // A process that dies of the signal itself counts as -1. An exit code of 130, which is 128 + 2
    // for SIGINT, must therefore come from the program's own orderly end.
    end.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    // What the loop has read is gone from the process's buffer, so the messages are that text and
    // the rest together.
    end.err = QString::fromLocal8Bit(err + cli.readAllStandardError());
    return end;
}

} // namespace

// An interrupted resume ends as an interrupted run does, also when it passed a code over.
TEST_F(FileSafety, CommandLineResumeInterruptedExits130)
{
    ASSERT_TRUE(KillCliInQz(site.baseUrl(), folder.path()));
    // The text waited for fits any query, so the interrupt comes as soon as the resumed search has
    // begun. QX was not in the killed harvest and has nothing to continue.
    const CliEnd end = InterruptCliAt({QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), folder.path(),
                                       QStringLiteral("--resume"), QStringLiteral("--any-code"), QStringLiteral("QZ"),
                                       QStringLiteral("QX")},
                                      "] query ");
    EXPECT_TRUE(end.err.contains(QStringLiteral("no unfinished harvest of QX"))) << end.err.toStdString();
    EXPECT_TRUE(end.err.contains(QStringLiteral("interrupted"))) << end.err.toStdString();
    EXPECT_EQ(end.exitCode, 130) << end.err.toStdString();
}

// A resume on a folder that another harvest holds says so, for a country in
// its journal and for one that is not.
TEST_F(FileSafety, CommandLineResumeOnAFolderInUseSaysSo)
{
    ASSERT_TRUE(KillCliInQz(site.baseUrl(), folder.path()));
    {
        // The test holds the lock itself, and the programs started in this block are other
        // processes that meet it. It is released at the end of the block, before the last resume.
        const HarvestFolderLock window(folder.path());
        for (const char* code : {"QZ", "QX"}) {
            SCOPED_TRACE(code);
            const CliEnd end = RunCli({QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), folder.path(),
                                       QStringLiteral("--resume"), QStringLiteral("--any-code"),
                                       QString::fromLatin1(code)});
            EXPECT_EQ(end.exitCode, 1) << end.err.toStdString();
            EXPECT_TRUE(end.err.contains(QStringLiteral("is in use by another harvest"))) << end.err.toStdString();
            EXPECT_FALSE(end.err.contains(QStringLiteral("nothing to continue"))) << end.err.toStdString();
            // No query was announced, so the refusal came before any search.
            EXPECT_FALSE(end.err.contains(QStringLiteral("query"))) << end.err.toStdString();
        }
    }
    // With the lock gone the same resume completes QZ, so the refused attempts did not harm the
    // unfinished harvest.
    const CliEnd end = RunCli({QStringLiteral("-s"), site.baseUrl(), QStringLiteral("-o"), folder.path(),
                               QStringLiteral("--resume"), QStringLiteral("QZ")});
    EXPECT_EQ(end.exitCode, 0) << end.err.toStdString();
    EXPECT_EQ(ReadFile(path(QStringLiteral("QZ.txt"))), Expected(QStringLiteral("QZ")));
}
