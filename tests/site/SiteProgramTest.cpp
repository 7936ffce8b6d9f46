// The kestrine-site program itself, as a user starts it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct SiteRun {
    int exitCode;
    std::string output;
};

SiteRun RunSite(const std::string& arguments)
{
    const std::string command = std::string("'") + KESTRINE_SITE_PROGRAM + "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "cannot start " + command};
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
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
    for (const char* arguments : {"--port 70000", "--form-method put", "--delay-ms -5"}) {
        const SiteRun run = RunSite(std::string("--data " KESTRINE_TEST_DATA_DIR "/towns-extract.txt ") + arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_NE(run.output.find(std::string(arguments).substr(0, std::string(arguments).find(' '))),
                  std::string::npos)
            << run.output;
    }
}
