// kestrine-site: the local town-lookup site. See --help.

#include "KestrineConfig.h"
#include "settings/InstallAdvice.h"
#include "site/CountryFileWriter.h"
#include "site/Gazetteer.h"
#include "site/PageBreakage.h"
#include "site/PlaceNames.h"
#include "site/SiteServer.h"
#include "site/SitePages.h"
#include "site/TownListWriter.h"
#include "site/VariationOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <sys/socket.h>

using namespace kestrine::site;

namespace {

constexpr const char* kGazetteerName = "cities1000.txt";
constexpr const char* kRegionsName = "admin1CodesASCII.txt";

// Resolves the compiled-in relative folder against the program's own folder, so an installed tree
// can be moved as a whole. It needs a living QCoreApplication and does not check that the file
// exists.
QString InstalledDataFile(const char* name)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" KESTRINE_INSTALLED_DATA_DIR "/") + QLatin1String(name));
}

// The installed data folder (found from the program folder), else the source tree's
// data folder.
QString DefaultDataFile()
{
    const QString installed = InstalledDataFile(kGazetteerName);
    if (QFileInfo::exists(installed))
        return installed;
    // Returned without a look at the disk; when this file is missing too, main's check on the
    // gazetteer reports it.
    return QStringLiteral(KESTRINE_SOURCE_DATA_DIR "/") + kGazetteerName;
}

// The region names lie where the gazetteer is installed; a checkout has its own copy.
std::string RegionsFile()
{
    const QString installed = InstalledDataFile(kRegionsName);
    // The test is on the folder, not the file: once the installed data folder exists, its region
    // list is chosen even if that one file is absent.
    return QFileInfo(installed).dir().exists() ? installed.toStdString() : std::string(kSourceRegionsFile);
}

// Returns the exit status as well as printing, so that main can report and leave in one statement,
// "return Fail(...)".
int Fail(const std::string& message)
{
    std::cerr << "kestrine-site: " << message << std::endl;
    return 2;
}

} // namespace

// Runs in a fixed order: declare options, parse, check values, load the gazetteer, then either
// write one file and exit or bind the port and serve. Values are checked before the load, so a
// mistyped option is refused without waiting for it.
int main(int argc, char* argv[])
{
    // Must exist before the help text and option defaults are built, since both look for data
    // files from the program's folder.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kestrine-site");
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                                .arg(KESTRINE_VERSION_MAJOR)
                                                .arg(KESTRINE_VERSION_MINOR)
                                                .arg(KESTRINE_VERSION_PATCH));

    QCommandLineParser parser;
    // Both paths go into one arg call, which fills %1 and %2 together; chained calls would also
    // replace a "%2" that happened to stand in the first path.
    parser.setApplicationDescription(
        QString("The local town-lookup site: serves /countries.aspx and /selecttown.asp from a GeoNames\n"
                "cities1000 gazetteer until it is stopped (Ctrl-C or kill).\n"
                "Without --data it serves %1.\n"
                "Region names come from %2\n(the GeoNames admin1 list; a code it lacks is shown as it is).\n\n"
                "Exit status: 0 when --write-countries or --write-towns wrote its file; 1 for an unknown option\n"
                "or a missing option value; 2 for a wrong option value, a missing or unreadable gazetteer, a\n"
                "port that cannot be taken or a server error.")
            .arg(DefaultDataFile(), QString::fromStdString(RegionsFile())));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(
        "port", QString("TCP port to listen on; 0 picks a free one (default %1).").arg(KESTRINE_DEFAULT_SITE_PORT),
        "port", QString::number(KESTRINE_DEFAULT_SITE_PORT));
    const QCommandLineOption bindOption("bind", "Address to listen on (default 127.0.0.1).", "address",
                                        "127.0.0.1");
    const QCommandLineOption dataOption(
        "data",
        "Gazetteer file, tab-separated GeoNames format (default: the installed gazetteer, else the "
        "checkout's data/cities1000.txt; named above).",
        "file", DefaultDataFile());
    const QCommandLineOption countriesOption("countries", "Serve only these countries, e.g. DE,LI (default: all).",
                                             "codes");
    const QCommandLineOption methodOption("form-method", "How the search form is sent: get or post (default get).",
                                          "method", "get");
    const QCommandLineOption delayOption("delay-ms", "Delay added to every answer, in milliseconds (default 0).",
                                         "ms", "0");
    const QCommandLineOption writeCountriesOption(
        "write-countries",
        "Write the country file (code=name, CR LF) read from the index page, then exit (default: serve).", "file");
    const QCommandLineOption formOnResultsOption(
        "form-on-results", "Result pages carry the search form again, so that the next search needs no new search "
                           "page (default: they carry none).");
    // These two objects take the parser when constructed, so they must stand before process; an
    // option added later would be rejected as unknown.
    const VariationOptions variationOptions(parser); // how real sites differ; all off by default
    const BreakageOptions breakageOptions(parser);   // how real sites break; off by default
    const QCommandLineOption writeTownsOption(
        "write-towns",
        "Write every town as result pages show it (code, name with line breaks joined, latitude, longitude; "
        "tab-separated), then exit (default: serve).",
        "file");
    parser.addOptions({portOption, bindOption, dataOption, countriesOption, methodOption, delayOption,
                       writeCountriesOption, formOnResultsOption, writeTownsOption});
    // Ends the program itself for --help, --version and parse errors; the exit status 1 named in
    // the help comes from here, not from Fail.
    parser.process(app);

    bool ok = false;
    // Text that is no whole number, such as "80a" or an empty value, clears ok and is refused like
    // a number out of range.
    const int port = parser.value(portOption).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return Fail("--port wants a number from 0 to 65535, not \"" + parser.value(portOption).toStdString() + "\"");
    const int delayMs = parser.value(delayOption).toInt(&ok);
    if (!ok || delayMs < 0)
        return Fail("--delay-ms wants a number of milliseconds (0 or more), not \"" +
                    parser.value(delayOption).toStdString() + "\"");
    SiteOptions options;
    options.delay = std::chrono::milliseconds(delayMs);
    options.formOnResults = parser.isSet(formOnResultsOption);
    const QString method = parser.value(methodOption).toLower();
    if (method == "post")
        options.formMethod = FormMethod::Post;
    else if (method != "get")
        return Fail("--form-method wants get or post, not \"" + method.toStdString() + "\"");
    std::string refusal;
    const std::optional<Variations> variations = variationOptions.Read(refusal);
    if (!variations)
        return Fail(refusal);
    // The variations part ways here: the display half goes to the pages and the town list, while
    // the rules half goes to the gazetteer load, as folding and order concern matching and
    // sorting.
    options.display = variations->display;
    const std::optional<BreakageRule> breakage = breakageOptions.Read(refusal);
    if (!breakage)
        return Fail(refusal);
    options.breakage = *breakage;
    // Codes are trimmed and upper-cased and empty pieces dropped, so "de, li," gives DE and LI. An
    // empty set means every country.
    std::set<std::string> only;
    for (const QString& code : parser.value(countriesOption).split(',', Qt::SkipEmptyParts))
        only.insert(code.trimmed().toUpper().toStdString());

    const std::string dataFile = parser.value(dataOption).toStdString();
    if (!QFileInfo(QString::fromStdString(dataFile)).isFile())
        return Fail("the gazetteer " + dataFile +
                    " is missing. To get it, " +
                    kestrine::InstallAdvice(QStringLiteral("--reinstall kestrine-data")).toStdString() +
                    "; or name another file with --data FILE.");

    const auto started = std::chrono::steady_clock::now();
    Gazetteer gazetteer;
    try {
        // The region names are loaded inside the same try, so a failure in either file that throws
        // ends with its message and status 2.
        gazetteer = Gazetteer::LoadFile(dataFile, LoadPlaceNames(RegionsFile()), only, variations->rules);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    const auto loadMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    // An empty result is an error, worded by whether a country filter was given.
    if (gazetteer.Countries().empty())
        return Fail("no towns to serve in " + dataFile +
                    (only.empty() ? std::string(" (is it a GeoNames cities file?)")
                                  : std::string(" for the countries given with --countries")));
    // A code without towns only warns, because at least one country is left to serve at this
    // point. With DE,XX and towns only in DE, XX is named and DE is served.
    for (const std::string& code : only)
        if (!gazetteer.FindCountry(code))
            std::cerr << "kestrine-site: warning: no towns for country " << code << std::endl;
    std::cout << "kestrine-site: " << gazetteer.Towns().size() << " towns in " << gazetteer.Countries().size()
              << " countries from " << dataFile << ", loaded in " << loadMs << " ms";
    if (gazetteer.SkippedLines() > 0)
        std::cout << " (" << gazetteer.SkippedLines() << " malformed lines skipped)";
    std::cout << std::endl;

    // Comes before the town list and returns, so with both write options given only the country
    // file is written.
    if (parser.isSet(writeCountriesOption)) {
        const std::string path = parser.value(writeCountriesOption).toStdString();
        try {
            // The countries are read back from the rendered index page rather than taken from the
            // gazetteer, so the file holds what a reader of that page would get.
            const auto countries = CountryLinks(CountryIndexPage(gazetteer));
            WriteCountryFile(path, countries);
            std::cout << "kestrine-site: wrote " << countries.size() << " countries to " << path << std::endl;
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
        return 0;
    }

    if (parser.isSet(writeTownsOption)) {
        const std::string path = parser.value(writeTownsOption).toStdString();
        try {
            // Takes the same display settings as the served pages, so a list matches a site run
            // only when both get the same variation options and data.
            WriteTownList(path, gazetteer, options.display);
            std::cout << "kestrine-site: wrote " << gazetteer.Towns().size() << " towns to " << path << std::endl;
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
        return 0;
    }

    // Declared after the gazetteer and the options, so it is destroyed before them.
    httplib::Server server;
    MountSite(server, gazetteer, options);
    // The library's default adds SO_REUSEPORT, with which a second server shares a port in use
    // (and gets half its requests); SO_REUSEADDR alone only lets a restart take a port whose
    // old connections are still closing.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const std::string host = parser.value(bindOption).toStdString();
    // Ends up as the port really bound: the requested one, the one the system picked for 0, or -1
    // when binding failed.
    int boundPort = port;
    // Cleared first, so that an error code left by earlier file work is not taken for the reason
    // of a failed bind.
    errno = 0;
    if (port == 0)
        boundPort = server.bind_to_any_port(host);
    else if (!server.bind_to_port(host, port))
        boundPort = -1;
    if (boundPort <= 0 && errno == EADDRINUSE)
        return Fail("port " + std::to_string(port) + " is in use; stop the program that holds it or choose "
                    "another with --port");
    if (boundPort <= 0)
        return Fail("cannot listen on " + host + ":" + std::to_string(port) + " (" + std::strerror(errno) +
                    "); choose another address with --bind or another port with --port");
    if (const std::string described = Describe(*variations); !described.empty())
        std::cout << "kestrine-site: variations: " << described << std::endl;
    if (const std::string broken = Describe(options.breakage); !broken.empty())
        std::cout << "kestrine-site: broken: " << broken << std::endl;
    // Prints boundPort, not port, since with --port 0 only this line tells which port was picked.
    // The flush matters because the next call blocks, and a program reading the output through a
    // pipe would otherwise wait for it.
    std::cout << "kestrine-site: listening on http://" << host << ":" << boundPort << "/  (form sent by "
              << (options.formMethod == FormMethod::Post ? "POST" : "GET") << ", delay " << delayMs
              << " ms; index at http://" << host << ":" << boundPort << "/countries.aspx)" << std::endl;
    // Blocks until the server stops; a false result becomes status 2.
    return server.listen_after_bind() ? 0 : Fail("the server stopped with an error");
}
