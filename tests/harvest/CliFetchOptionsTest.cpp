// kestrine-harvest's options of how pages are loaded, seen by a site that
// records each request, and its progress on terminals with and without
// control codes.

#include "ScriptedSite.h"
#include "SiteProcess.h"
#include "harvest/cli/ProgressLine.h"
#include "harvest/cli/RequestLine.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kestrine::test;

namespace {

// A site whose every search finds nothing; it records the User-Agent of each
// request. `fault` may answer a request instead (true when it did).
class RecordingSite {
public:
    using Fault = std::function<bool(int request, const httplib::Request&, httplib::Response&)>;

    // Without a fault every request gets the normal answer, since an empty function is skipped in
    // the handler.
    explicit RecordingSite(Fault fault = {}) : fault_(std::move(fault))
    {
        server_.routes().Get("/selecttown.asp", [this](const httplib::Request& req, httplib::Response& res) {
            int request = 0;
            {
                // The lock covers only recording and numbering. The fault runs after it is
                // released, so one that sleeps does not hold up other requests or agents().
                std::lock_guard lock(mutex_);
                agents_.push_back(req.get_header_value("User-Agent"));
                // Numbers start at 1, because the size is taken after the request has been added.
                // A request that a fault then answers is therefore counted too.
                request = int(agents_.size());
            }
            if (fault_ && fault_(request, req, res))
                return;
            // A request with a Search parameter gets a result page without towns that is not cut
            // off; one without it gets the search page.
            res.set_content(req.has_param("Search") ? ScriptedResultPage(std::vector<std::string>{}, false)
                                                    : std::string(kScriptedSearchPage),
                            "text/html");
        });
        server_.start();
    }
    QString address() const { return QString::fromStdString(server_.baseUrl()); }
    // Returns a copy made under the lock, so the caller can go through it while requests still
    // arrive.
    std::vector<std::string> agents() const
    {
        std::lock_guard lock(mutex_);
        return agents_;
    }

private:
    Fault fault_;
    mutable std::mutex mutex_;
    std::vector<std::string> agents_;
    // Declared last and so destroyed first, while the fault, the mutex and the list used by its
    // handler still exist.
    TestHttpServer server_;
};

struct Outcome {
    // Stays -1 when the program did not end in time, which none of the expected exit codes equals.
    int exitCode = -1;
    QString err;
    qint64 ms = 0;
};

// kestrine-harvest with these options on the site, quiet but for what the options print.
Outcome Harvest(const QString& site, const QStringList& options)
{
    QTemporaryDir folder;
    QProcess cli;
    cli.setProgram(QStringLiteral(KESTRINE_HARVEST_PROGRAM));
    // The options under test stand between the fixed ones and the country code QY. With -q the
    // error output is left to what those options and failures print, so tests can compare it
    // exactly.
    cli.setArguments(QStringList{QStringLiteral("-q"), QStringLiteral("-s"), site, QStringLiteral("-o"), folder.path(),
                                 QStringLiteral("--country-file"), QStringLiteral(KESTRINE_HARVEST_TEST_DATA "/Countries.txt")}
                     + options + QStringList{QStringLiteral("QY")});
    QElapsedTimer clock;
    clock.start();
    cli.start();
    Outcome outcome;
    if (!cli.waitForFinished(60000)) {
        ADD_FAILURE() << "kestrine-harvest did not end: " << options.join(u' ').toStdString();
        // The program is killed and waited for before the QProcess goes out of scope, so it is not
        // left running.
        cli.kill();
        cli.waitForFinished();
        return outcome;
    }
    outcome.exitCode = cli.exitCode();
    outcome.err = QString::fromUtf8(cli.readAllStandardError());
    // The time spans starting the program, the whole run and its exit, so it is an upper bound for
    // a single load.
    outcome.ms = clock.elapsed();
    return outcome;
}

// The default harvest asks a* to z*, so a country without towns costs 26 times 2, or 52 requests.
constexpr int kRequestsOfAnEmptyCountry = 26 * 2; // a search page and a result page per seed

} // namespace

TEST(HarvestCliFetch, TheUserAgentOfEveryRequestIsTheProgramsOwnOrTheOneGiven)
{
    // The first case compares only the start of the agent, so what follows "Kestrine/" may change
    // without touching the test.
    const struct {
        QStringList options;
        const char* agent; // what every request carries, or its start
        bool whole;
        std::size_t requests; // 0: more than two
    } cases[] = {
        {{}, "Kestrine/", false, kRequestsOfAnEmptyCountry},
        {{QStringLiteral("--user-agent"), QStringLiteral("Probe/1.0 (+https://example.org/bot)")},
         "Probe/1.0 (+https://example.org/bot)", true, kRequestsOfAnEmptyCountry},
        // The connections made for the run take it too: "*" is cut off, its refinements go three at a time.
        {{QStringLiteral("--complete"), QStringLiteral("--connections"), QStringLiteral("3"),
          QStringLiteral("--user-agent"), QStringLiteral("Probe/2.0")},
         "Probe/2.0", true, 0},
    };
    // Answers only the query "*", as four towns and cut off, which makes a complete run go on to
    // narrower queries. The default harvest never asks "*", so its two cases still get empty pages
    // and exactly 52 requests.
    const auto everythingCutOff = [](int, const httplib::Request& req, httplib::Response& res) {
        // A search page request has no Search parameter; its value reads as empty and the request
        // falls through to the normal answer.
        if (req.get_param_value("Search") != "*")
            return false;
        res.set_content(ScriptedResultPage({"Aab", "Bab", "Cab", "Dab"}, true), "text/html");
        return true;
    };
    for (const auto& c : cases) {
        RecordingSite site(everythingCutOff);
        const Outcome run = Harvest(site.address(), c.options);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const std::vector<std::string> agents = site.agents();
        if (c.requests > 0) {
            EXPECT_EQ(agents.size(), c.requests);
        } else {
            // Only a lower bound is checked, as the number of refinements is not the subject. More
            // than two requests means that the run went beyond its first search and result page,
            // and so that later loads carry the agent too.
            EXPECT_GT(agents.size(), 2u);
        }
        // rfind() from position 0 can match only at the start, which makes it a test for a prefix.
        for (const std::string& agent : agents)
            EXPECT_TRUE(c.whole ? agent == c.agent : agent.rfind(c.agent, 0) == 0) << agent;
    }
}

TEST(HarvestCliFetch, TimeoutCutsASlowAnswerThatTheDefaultWaitsFor)
{
    // The first answer takes two seconds.
    const auto slowFirst = [](int request, const httplib::Request&, httplib::Response&) {
        // Only the first request is slowed, and returning false afterwards lets the normal answer
        // follow.
        if (request == 1)
            std::this_thread::sleep_for(std::chrono::seconds(2));
        return false;
    };
    {
        RecordingSite site(slowFirst);
        // A single try is needed: a second load would be request 2, which is answered at once and
        // would hide the timeout.
        const Outcome run = Harvest(site.address(), {QStringLiteral("--timeout"), QStringLiteral("0.5"),
                                                     QStringLiteral("--tries"), QStringLiteral("1")});
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("within 0.5 seconds"))) << run.err.toStdString();
        // The limit lies below the two seconds of the slow answer, so a run that waited for it
        // cannot pass.
        EXPECT_LT(run.ms, 1900) << "the load was not cut at half a second";
    }
    {
        RecordingSite site(slowFirst);
        const Outcome run = Harvest(site.address(), {QStringLiteral("--tries"), QStringLiteral("1")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // Exactly 52 requests show that the slow page was waited for and not loaded a second time.
        EXPECT_EQ(site.agents().size(), std::size_t(kRequestsOfAnEmptyCountry));
    }
}

TEST(HarvestCliFetch, TriesIsHowOftenAFailingPageIsLoaded)
{
    // Every request fails, so the run never gets past its first page and the number of requests
    // equals the number of tries.
    const auto alwaysFails = [](int, const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("broken", "text/plain");
        return true;
    };
    // Without the option a page is loaded three times. A single try has its own wording, "once"
    // instead of "1 times".
    const struct {
        QStringList options;
        int loads;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--tries"), QStringLiteral("1")}, 1, "failed once."},
        {{}, 3, "failed 3 times."},
        {{QStringLiteral("--tries"), QStringLiteral("4")}, 4, "failed 4 times."},
    };
    for (const auto& c : cases) {
        RecordingSite site(alwaysFails);
        const Outcome run = Harvest(site.address(), c.options);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_EQ(int(site.agents().size()), c.loads) << c.options.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.says))) << run.err.toStdString();
    }
}

TEST(HarvestCliFetch, VerboseWritesALinePerRequest)
{
    // Request 1 is the search page for a*, so request 2 is its result page. That one fails once
    // and succeeds when it is loaded again.
    const auto secondFails = [](int request, const httplib::Request&, httplib::Response& res) {
        if (request != 2)
            return false;
        res.status = 503;
        res.set_content("busy", "text/plain");
        return true;
    };
    RecordingSite site(secondFails);
    const Outcome run = Harvest(site.address(), {QStringLiteral("--verbose")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

    // The address holds dots, which would match any character if they were not escaped.
    const QString base = QRegularExpression::escape(site.address());
    const QRegularExpression searchPage(
        QStringLiteral("^GET %1/selecttown\\.asp\\?CountryID=QY&loc=Unspecified 200 \\d+ bytes \\d+ ms$").arg(base));
    const QRegularExpression resultPage(
        QStringLiteral("^GET %1/selecttown\\.asp\\?Search=[a-z]\\*&CountryID=QY 200 \\d+ bytes \\d+ ms$").arg(base));
    // The 4 bytes are the length of the body "busy", so the size is reported for a failed answer
    // as well.
    const QRegularExpression failed(
        QStringLiteral("^GET %1/selecttown\\.asp\\?Search=a\\*&CountryID=QY 503 4 bytes \\d+ ms$").arg(base));
    int searchPages = 0, resultPages = 0, failures = 0, others = 0;
    // Each line falls into exactly one group, and the last group must stay empty, so an unexpected
    // message fails the test.
    for (const QString& line : run.err.split(u'\n', Qt::SkipEmptyParts)) {
        if (searchPage.match(line).hasMatch())
            ++searchPages;
        else if (resultPage.match(line).hasMatch())
            ++resultPages;
        else if (failed.match(line).hasMatch())
            ++failures;
        else
            ++others;
    }
    // The failed result page is loaded again from its search page.
    EXPECT_EQ(searchPages, 27) << run.err.toStdString();
    // The result pages number 26 because the failed one is counted apart. Search pages come to 27,
    // one per seed and one more for the reload of a*.
    EXPECT_EQ(resultPages, 26) << run.err.toStdString();
    EXPECT_EQ(failures, 1) << run.err.toStdString();
    EXPECT_EQ(others, 0) << run.err.toStdString();
    // The lines add up to 27 + 26 + 1 = 54, and the site must have seen as many requests: none
    // unreported, none reported twice.
    EXPECT_EQ(site.agents().size(), std::size_t(searchPages + resultPages + failures));

    // Without --verbose, nothing.
    RecordingSite quiet;
    EXPECT_EQ(Harvest(quiet.address(), {}).err, QString());
}

TEST(HarvestCliFetch, WrongValuesAreRefusedWithWhatTheOptionWants)
{
    // Covers values outside the range on both sides, a word, a fraction where a whole number is
    // wanted, and an empty text. A line break in the agent is refused because it would begin
    // another header line in the request.
    const struct {
        QStringList options;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--timeout"), QStringLiteral("0")}, "--timeout wants a number of seconds"},
        {{QStringLiteral("--timeout"), QStringLiteral("soon")}, "--timeout wants a number of seconds"},
        {{QStringLiteral("--timeout"), QStringLiteral("100000")}, "--timeout wants a number of seconds"},
        {{QStringLiteral("--tries"), QStringLiteral("0")}, "--tries wants a whole number from 1 to 100"},
        {{QStringLiteral("--tries"), QStringLiteral("2.5")}, "--tries wants a whole number from 1 to 100"},
        {{QStringLiteral("--user-agent"), QStringLiteral("")}, "--user-agent wants a text on one line"},
        {{QStringLiteral("--user-agent"), QStringLiteral("Two\r\nX-Injected: 1")}, "--user-agent wants a text on one line"},
    };
    for (const auto& c : cases) {
        // Nothing listens on this port. A run that accepted the value would fail on loading and
        // end with 1, so exit code 2 shows that the value was refused beforehand.
        const Outcome run = Harvest(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort()), c.options);
        EXPECT_EQ(run.exitCode, 2) << c.says;
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.says))) << run.err.toStdString();
    }
}

TEST(RequestLine, NamesMethodAddressStatusBytesAndTime)
{
    // Status 0 stands for a load without any answer: it is written as "-" and the reason follows
    // in brackets. With a status and an empty reason, no brackets appear.
    const struct {
        kestrine::PageRequestRecord record;
        const char* line;
    } cases[] = {
        {{"GET", QStringLiteral("http://h/selecttown.asp?CountryID=DE&loc=Unspecified"), 200, 5120, 12, {}},
         "GET http://h/selecttown.asp?CountryID=DE&loc=Unspecified 200 5120 bytes 12 ms"},
        {{"POST", QStringLiteral("http://h/selecttown.asp"), 500, 0, 3, {}}, "POST http://h/selecttown.asp 500 0 bytes 3 ms"},
        {{"GET", QStringLiteral("http://h/"), 0, 0, 60001, QStringLiteral("Timeout was reached")},
         "GET http://h/ - 0 bytes 60001 ms (Timeout was reached)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kestrine::RequestLine(c.record), QString::fromLatin1(c.line));
}

TEST(ProgressLine, RewrittenInPlaceOnlyOnATerminalThatTakesControlCodes)
{
    // Rewriting needs both a terminal and a TERM that is neither empty nor "dumb"; a good TERM
    // does not help when the output goes elsewhere.
    const struct {
        bool terminal;
        const char* term;
        bool rewrite;
    } cases[] = {
        {true, "xterm-256color", true}, {true, "linux", true}, {true, "dumb", false},
        {true, "", false},              {false, "xterm", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kestrine::CanRewriteLine(c.terminal, c.term), c.rewrite) << c.terminal << " " << c.term;
}

namespace {

// Everything kestrine-harvest writes on a pseudo-terminal, with TERM set to
// `term` (unset when null).
QByteArray OnATerminal(const QString& site, const QString& folder, const char* term)
{
    // Environment and arguments are made ready before the fork, so the child has nothing left to
    // do but call execve() and _exit().
    std::vector<std::string> environment;
    // The comparison includes the "=", so only TERM itself is dropped and names that merely begin
    // with it, such as TERMINFO, are passed on.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TERM=", 5) != 0)
            environment.emplace_back(*e);
    if (term)
        environment.push_back(std::string("TERM=") + term);
    // The pointers refer into the strings of environment, so nothing may be added to that vector
    // from here on.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    // execve() finds the end of the list by this null pointer.
    envp.push_back(nullptr);
    // The argument array takes pointers to writable characters, hence named strings that live
    // until the call. There is no -q among them, as the progress output is what the test looks at.
    std::string program = KESTRINE_HARVEST_PROGRAM, siteArg = site.toStdString(), folderArg = folder.toStdString();
    std::string s = "-s", o = "-o", code = "QY", listed = "--country-file",
                countries = KESTRINE_HARVEST_TEST_DATA "/Countries.txt";
    char* argv[] = {program.data(), s.data(),         siteArg.data(),   o.data(), folderArg.data(),
                    listed.data(),  countries.data(), code.data(),      nullptr};

    int master = -1;
    // The child gets the new terminal as its input, output and error output, so everything it
    // prints can be read from master.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return {};
    }
    // If the program cannot be started, the child leaves at once with 127 and does not go on
    // running the tests; the check of the exit code below then fails.
    if (child == 0) {
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    QByteArray output;
    char buffer[4096];
    // The output is read to its end before the child is waited for. In the other order, a child
    // that filled the terminal's buffer would block on writing while the parent blocks on its
    // exit.
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the child has closed the terminal
    }
    ::close(master);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit code has a meaning only after a normal exit, so WIFEXITED() is asked first; death
    // by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output.toStdString();
    return output;
}

} // namespace

TEST(HarvestCliTerminal, ControlCodesOnlyWhereTheTerminalTakesThem)
{
    SiteProcess site;
    // The site is limited to QY, a country for which the queries find no towns, so the output
    // stays short.
    ASSERT_TRUE(site.start({QStringLiteral("--data"), QStringLiteral(KESTRINE_HARVEST_TEST_DATA "/two-level-cut-off.txt"),
                            QStringLiteral("--countries"), QStringLiteral("QY")}))
        << site.why().toStdString();
    // A null term leaves the variable out of the environment altogether, which must behave like
    // "dumb".
    const struct {
        const char* term;
        bool controlCodes;
    } cases[] = {{"xterm", true}, {"dumb", false}, {nullptr, false}};
    for (const auto& c : cases) {
        // A new folder per case keeps the files of one run from influencing the next.
        QTemporaryDir folder;
        const QByteArray output = OnATerminal(site.baseUrl(), folder.path(), c.term);
        // 1B is the escape character that begins terminal control sequences; one anywhere in the
        // output is enough to count.
        EXPECT_EQ(output.contains('\x1b'), c.controlCodes) << (c.term ? c.term : "(unset)") << ": " << output.toStdString();
        EXPECT_TRUE(output.contains("[QY] done:")) << output.toStdString();
        if (!c.controlCodes) {
            // A plain terminal still gets the progress, as ordinary text for each query, so
            // leaving out control codes must not silence it.
            EXPECT_TRUE(output.contains("[QY] query a*: towns 0")) << output.toStdString();
        }
    }
}
