/*
 * Declares the command-line options, parses the arguments and fills a CliOptions for the harvest.
 * Options must be added before the parse, and help and version are answered before any value is
 * checked, so they work without a folder or a code. The checks then run in a fixed order, and the
 * first that fails is the one reported. All usage errors leave through one lambda, which prints
 * the message and sets the exit status.
 */
#include "harvest/cli/CliOptions.h"

#include "harvest/cli/FetchOptions.h"

#include "KestrineConfig.h"
#include "harvest/run/HarvestMode.h"
#include "harvest/rules/OutputTemplate.h"
#include "countries/CountryFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace kestrine {

// True means that the harvest can go ahead and leaves exitCode untouched. False means that the
// program is to end with exitCode: 0 after help or version, 2 after a usage error. After a usage
// error, options may be partly filled.
bool ParseCliOptions(const QCoreApplication& app, CliOptions& options, int& exitCode)
{
    QCommandLineParser parser;
    // arg() replaces only markers made of % and a number, so %1 takes the default template while
    // placeholders such as %Country% stay in the text as they are.
    parser.setApplicationDescription(QStringLiteral(
        "Harvests the towns of the given countries from a town-lookup site into one text file per\n"
        "country (<folder>/<CODE>.txt; an earlier file is kept as <CODE>.txt.bak), one line per town\n"
        "formed by the template. While a country is harvested its lines go to <CODE>.txt.part; the\n"
        "country's files change only when it completes. Progress goes to standard error (one updating\n"
        "line on a terminal); Ctrl-C stops after closing the current country's file, and --resume\n"
        "continues a stopped, failed or killed harvest where it was.\n\n"
        "Template placeholders: %Country% (the code), %Region%, %County% (the town), %Latitude%,\n"
        "%Longitude%, %Altitude%. The default template:\n"
        "  %1\n\n"
        "Exit status: 0 when every country was harvested, 1 when the run failed or a code was\n"
        "passed over (also by --resume, for a code with nothing to continue), 2 for a usage error\n"
        "(also a code that the country file does not list),\n"
        "3 when a complete harvest ended with searches it could not narrow (towns under them may be\n"
        "missing), or when a country ended with no towns where its file held some (the file is kept\n"
        "as it was) or with fewer than half as many (the earlier file is kept as <CODE>.txt.bak);\n"
        "both are named on standard error; 130 when interrupted.").arg(kDefaultFormat));
    // Help of its own: Qt's adds a --help-all that would list options this program has not.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help and exits."));
    parser.addOption(help);
    parser.addVersionOption();
    // The default is registered with the option, so value() returns it when the option is not
    // given and no separate case is needed below.
    const QCommandLineOption site({QStringLiteral("s"), QStringLiteral("site")},
                                  QStringLiteral("Site address (default %1).").arg(KESTRINE_DEFAULT_SITE_ADDRESS),
                                  QStringLiteral("address"), QStringLiteral(KESTRINE_DEFAULT_SITE_ADDRESS));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Output folder (required; created when missing)."),
                                    QStringLiteral("folder"));
    // Has no registered default; whether it was given decides between template, preset and the
    // default template further down.
    const QCommandLineOption format({QStringLiteral("t"), QStringLiteral("template")},
                                    QStringLiteral("Output line template (default: the default template, above)."),
                                    QStringLiteral("text"));
    const QCommandLineOption preset(QStringLiteral("preset"),
                                    QStringLiteral("Use a preset template: default, csv or tab."),
                                    QStringLiteral("name"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Print no progress, only errors."));
    const QCommandLineOption resume(QStringLiteral("resume"),
                                    QStringLiteral("Continue the unfinished countries among the codes from where "
                                                   "an earlier run in the same folder left them, with the "
                                                   "template and site they began with."));
    // The default is text like any given value and goes through the same number check.
    const QCommandLineOption interval(QStringLiteral("interval-ms"),
                                      QStringLiteral("Least time between two requests to the site (default 0)."),
                                      QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption complete(QStringLiteral("complete"),
                                      QStringLiteral("Complete harvest: every town once per country, in name order, "
                                                     "with fewer searches."));
    const QCommandLineOption connections(
        QStringLiteral("connections"),
        QStringLiteral("Searches in flight at once in a complete harvest, 1 to %1 (default 1).").arg(kMaxConnections),
        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption countryFile(
        QStringLiteral("country-file"),
        QStringLiteral("Country file whose codes may be harvested (default %1).").arg(CountryFilePath()),
        QStringLiteral("file"), CountryFilePath());
    const QCommandLineOption anyCode(QStringLiteral("any-code"),
                                     QStringLiteral("Harvest codes that the country file does not list, as given."));
    parser.addOptions({site, output, format, preset, quiet, resume, interval, complete, connections});
    // Built before parse(), which knows only the options added by then; the values are read later
    // through fetch.read.
    const FetchOptions fetch(parser);
    parser.addOptions({countryFile, anyCode});
    parser.addPositionalArgument(QStringLiteral("codes"), QStringLiteral("Country codes to harvest, in order (e.g. DE FR)."),
                                 QStringLiteral("CODE..."));

    // Returns false so that a failed check can report and leave in a single return statement.
    auto usageError = [&](const QString& message) {
        std::fprintf(stderr, "kestrine-harvest: %s\nTry 'kestrine-harvest --help'.\n", qPrintable(message));
        exitCode = 2;
        return false;
    };

    // parse() only reports, whereas process() would print and exit by itself; this way the caller
    // keeps control of the exit status.
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    // Added by hand above, so the help text has to be printed here.
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        exitCode = 0;
        return false;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("kestrine-harvest %s\n", qPrintable(app.applicationVersion()));
        exitCode = 0;
        return false;
    }

    options.siteAddress = parser.value(site);
    options.outputFolder = parser.value(output);
    // Kept in the order given, repeats included; that order is the order of the harvest.
    options.countryCodes = parser.positionalArguments();
    options.quiet = parser.isSet(quiet);
    options.resume = parser.isSet(resume);
    bool intervalOk = false;
    options.intervalMs = parser.value(interval).toInt(&intervalOk);
    // toInt gives 0 for text such as "2s" or "1.5", so only the flag tells a bad value from a real
    // 0.
    if (!intervalOk || options.intervalMs < 0)
        return usageError(QStringLiteral("--interval-ms wants a whole number of milliseconds, 0 or more."));
    if (QString wrong; !fetch.read(parser, options.fetch, options.verbose, wrong))
        return usageError(wrong);
    options.complete = parser.isSet(complete);
    options.countryFile = parser.value(countryFile);
    options.anyCode = parser.isSet(anyCode);
    bool connectionsOk = false;
    options.connections = parser.value(connections).toInt(&connectionsOk);
    // The range starts at 1, so 0 is refused as well as text that is not a number.
    if (!connectionsOk || options.connections < 1 || options.connections > kMaxConnections)
        return usageError(QStringLiteral("--connections wants a whole number from 1 to %1, not \"%2\".")
                              .arg(kMaxConnections)
                              .arg(parser.value(connections)));
    // A value of 1 passes without --complete, because it is also the default.
    if (options.connections > 1 && !options.complete)
        return usageError(QStringLiteral("--connections applies to the complete harvest: add --complete."));
    // An empty value given with --output is refused in the same way as a missing option.
    if (options.outputFolder.isEmpty())
        return usageError(QStringLiteral("no output folder: give one with --output <folder>."));
    if (options.countryCodes.isEmpty())
        return usageError(QStringLiteral("no country code: name at least one, e.g. DE."));
    // Tested with isSet, so giving both is an error even when they would lead to the same
    // template.
    if (parser.isSet(format) && parser.isSet(preset))
        return usageError(QStringLiteral("give either --template or --preset, not both."));

    // Stands when neither option is given.
    options.outputFormat = kDefaultFormat;
    if (parser.isSet(format)) {
        // Taken as written, even when it is empty, because the test is whether the option was
        // given.
        options.outputFormat = parser.value(format);
    } else if (parser.isSet(preset)) {
        // Lower case for the comparison, so "CSV" works; the error message quotes the name as
        // typed.
        const QString name = parser.value(preset).toLower();
        if (name == u"default")
            options.outputFormat = kDefaultFormat;
        else if (name == u"csv")
            options.outputFormat = kCsvFormat;
        else if (name == u"tab")
            options.outputFormat = kTabFormat;
        else
            return usageError(QStringLiteral("unknown preset \"%1\": use default, csv or tab.").arg(parser.value(preset)));
    }
    return true;
}

} // namespace kestrine
