// The kestrine-site program itself, as a user starts it.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The outcome of one run. The exit code is -1 when no shell could be started or a signal ended the
// one that ran, so it stays apart from real exit codes, which lie in 0 to 255.
struct SiteRun {
    int exitCode;
    std::string output;
};

// Runs the program through the shell and waits until it has ended. Since `arguments` is shell
// text, a caller quotes paths itself; `before` goes ahead of the quoted program and brings its own
// trailing blank, as "timeout 20 " does.
SiteRun RunSite(const std::string& arguments, const std::string& before = {})
{
    // The 2>&1 folds the error stream into the pipe, as popen passes on standard output alone and
    // the tests look for error messages.
    const std::string command = before + "'" + KESTRINE_SITE_PROGRAM + "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "cannot start " + command};
    std::string output;
    char buffer[4096];
    // A count of zero ends the loop, at the end of the output or on a read error. Draining the
    // pipe before pclose keeps a talkative program from blocking on a full pipe.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    // pclose gives a wait status, not an exit code: WEXITSTATUS has a meaning only once WIFEXITED
    // holds.
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

} // namespace

TEST(SiteProgram, MissingGazetteerNamesTheInstallScript)
{
    const SiteRun run = RunSite("--data /nonexistent/cities1000.txt --port 0");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("/nonexistent/cities1000.txt"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("scripts/install-deps"), std::string::npos) << run.output;
}

TEST(SiteProgram, BadOptionValuesAreRefused)
{
    // One bad value per run, so that a refusal can be put down to that option.
    for (const char* arguments : {"--port 70000", "--form-method put", "--delay-ms -5", "--folding accents",
                                  "--sort random", "--variation-share 101"}) {
        // The gazetteer named here is the test extract, which leaves the option as the reason for
        // exit code 2.
        const SiteRun run = RunSite(std::string("--data " KESTRINE_TEST_DATA_DIR "/towns-extract.txt ") + arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        // The message must name the option: the text up to the first blank, "--port" out of
        // "--port 70000".
        EXPECT_NE(run.output.find(std::string(arguments).substr(0, std::string(arguments).find(' '))),
                  std::string::npos)
            << run.output;
    }
}

TEST(SiteProgram, WritesTheTownsAsItsPagesShowThem)
{
    const std::string file = ::testing::TempDir() + "site-program-towns.txt";
    // A share of 100 picks every town, so the expected lines don't depend on how towns are chosen.
    const SiteRun run = RunSite("--data " KESTRINE_TEST_DATA_DIR "/towns-extract.txt --countries KY,LI "
                                "--line-breaks --variation-share 100 --write-towns '" + file + "'");
    // Stops here on failure, because a file left by an earlier run could otherwise be compared.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(file);
    std::stringstream lines;
    lines << in.rdbuf();
    // Every multi-word name has its line break (joined without a space), in the gazetteer's order.
    EXPECT_EQ(lines.str(), "KY\tBoddenTown\t19.28333\t-81.25\n"
                           "KY\tEastEnd\t19.3\t-81.11667\n"
                           "KY\tGeorgeTown\t19.28692\t-81.36706\n"
                           "KY\tGrandCayman\t19.33479\t-81.2487\n"
                           "KY\tNorthSide\t19.35\t-81.2\n"
                           "KY\tWestBay\t19.36667\t-81.41667\n"
                           "LI\tBalzers\t47.06667\t9.5\n"
                           "LI\tEschen\t47.21071\t9.52223\n"
                           "LI\tGamprin\t47.22038\t9.50935\n"
                           "LI\tMauren\t47.21805\t9.5442\n"
                           "LI\tPlanken\t47.18516\t9.54437\n"
                           "LI\tRuggell\t47.23799\t9.5254\n"
                           "LI\tSchaan\t47.16498\t9.50867\n"
                           "LI\tSchellenberg\t47.23123\t9.54678\n"
                           "LI\tTriesen\t47.10752\t9.52815\n"
                           "LI\tTriesenberg\t47.11815\t9.54197\n"
                           "LI\tVaduz\t47.14151\t9.52154\n");
}

// A port that another program listens on is refused, even where that program
// lets others share it, instead of a second server taking half its requests.
TEST(SiteProgram, APortInUseIsRefused)
{
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    const int yes = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    // The zeroed address leaves the port at 0, which asks the system for a free one; getsockname
    // below tells which it gave.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    // A server that does listen would never end: the time-out tells.
    const SiteRun run =
        RunSite("--data " KESTRINE_TEST_DATA_DIR "/towns-extract.txt --port " + port, "timeout 20 ");
    ::close(holder);
    // Exit code 2 also rules out the time-out, for which timeout itself returns 124.
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("port " + port + " is in use"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("listening"), std::string::npos) << run.output;
}
