// kestrine-export: the country files of a folder as one GIS dataset.

#include "KestrineConfig.h"
#include "harvest/export/GisExport.h"
#include "harvest/export/PointDataset.h"
#include "harvest/rules/OutputTemplate.h"
#include "platform/core/AppError.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace kestrine;

namespace {

// The same numbers are spelled out in the exit status paragraph of the help text below, so the two
// have to change together.
enum ExitCode { kAllExported = 0, kFailed = 1, kUsage = 2, kLinesSkipped = 3 };

// Prints and hands back kUsage, so that a check in main can report and leave in one return
// statement. Errors go to standard error, which keeps standard output for the help, the version
// and the summary.
int UsageError(const QString& message)
{
    std::fprintf(stderr, "kestrine-export: %s\nTry 'kestrine-export --help'.\n", qPrintable(message));
    return kUsage;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrine-export"));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(KESTRINE_VERSION_MAJOR).arg(KESTRINE_VERSION_MINOR).arg(KESTRINE_VERSION_PATCH));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the towns of the country files of FOLDER (CODE.txt) to one dataset of points in\n"
                       "WGS 84 (EPSG:4326) with the fields country, region, town, latitude, longitude and\n"
                       "altitude. The output file's extension chooses the format, unless --format names one:\n"
                       "%1.\n\n"
                       "Each file is read with the template it was written with, as the folder records it.\n"
                       "A line that the template cannot read is reported as FILE:LINE on standard error and\n"
                       "skipped. Numbers may use '.' or ',' as decimal separator.\n\n"
                       "Exit status: 0 when every line was exported, 3 when lines were skipped, 1 when the\n"
                       "export failed (no file written), 2 for a usage error.")
            .arg(GisExportFormats().join(QStringLiteral(", "))));
    parser.addHelpOption();
    parser.addVersionOption();
    // The option objects stay in named variables because the lookups below take them as keys, so
    // an option can be renamed here without touching the code that reads it.
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The dataset to write (required)."), QStringLiteral("file"));
    const QCommandLineOption format({QStringLiteral("t"), QStringLiteral("template")},
                                    QStringLiteral("The template of the files that the folder holds no record of (a\n"
                                                   "harvest records the template of each file it writes). Without it,\n"
                                                   "such a file is read with the preset that fits it best: \"%1\",\n"
                                                   "the CSV or the tab preset.")
                                        .arg(kDefaultFormat),
                                    QStringLiteral("text"));
    // Without a default value, an absent option reads as an empty string; that is what the request
    // then carries as its format.
    const QCommandLineOption driver(
        {QStringLiteral("f"), QStringLiteral("format")},
        QStringLiteral("The format by its GDAL name, whatever the file's extension: %1.")
            .arg(GisExportDrivers().join(QStringLiteral(", "))),
        QStringLiteral("name"));
    const QCommandLineOption layer(QStringLiteral("layer"),
                                   QStringLiteral("The layer's name (default \"%1\"; a CSV file has none).")
                                       .arg(QLatin1String(kDefaultLayerName)),
                                   QStringLiteral("name"));
    parser.addOptions({output, format, driver, layer});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("The folder of the country files."),
                                 QStringLiteral("FOLDER"));

    // parse() is used and not process(), which would itself print the error and exit with 1, the
    // status that stands here for a failed export. The price is that help and version must be
    // answered by hand below.
    if (!parser.parse(app.arguments()))
        return UsageError(parser.errorText());
    // Help and version come before the checks for required arguments, so that "kestrine-export
    // --help" works without an output file or folder. An unknown option beside them is still a
    // usage error, since parsing has failed by then.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return kAllExported;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("kestrine-export %s\n", qPrintable(app.applicationVersion()));
        return kAllExported;
    }
    // An absent option and an explicitly empty one both read as empty, so one test covers both.
    if (parser.value(output).isEmpty())
        return UsageError(QStringLiteral("no output file: give one with --output <file>, e.g. towns.gpkg."));
    const QStringList folders = parser.positionalArguments();
    if (folders.size() != 1)
        return UsageError(QStringLiteral("give exactly one folder of country files."));
    // Checked here so that a mistyped name ends as a usage error (2) before any export starts. The
    // comparison ignores case, and the name is passed on as typed.
    if (parser.isSet(driver) && !GisExportDrivers().contains(parser.value(driver), Qt::CaseInsensitive))
        return UsageError(QStringLiteral("unknown format \"%1\": name one of %2.")
                              .arg(parser.value(driver), GisExportDrivers().join(QStringLiteral(", "))));
    // An absent layer option is fine and leaves the name empty in the request; one that is given
    // but blank is refused.
    if (parser.isSet(layer) && parser.value(layer).trimmed().isEmpty())
        return UsageError(QStringLiteral("--layer wants a name, e.g. --layer towns."));

    try {
        GisExportRequest request;
        request.folder = folders.first();
        request.outputFile = parser.value(output);
        request.format = parser.value(driver);
        request.layer = parser.value(layer);
        // Appended only when given, so that without the option the list stays as the request made
        // it, instead of holding an empty template.
        if (parser.isSet(format))
            request.fallbackTemplates << parser.value(format);
        const GisExportReport report = ExportCountryFiles(request);
        for (const QString& problem : report.problems)
            std::fprintf(stderr, "%s\n", qPrintable(problem));
        // The report may hold fewer messages than skipped lines: with 250 lines skipped and 100
        // messages, this prints "... and 150 more".
        if (report.linesSkipped > report.problems.size())
            std::fprintf(stderr, "... and %lld more\n", report.linesSkipped - report.problems.size());
        std::printf("%s\n", qPrintable(report.summary()));
        // Skipped lines do not count as failure: the summary is printed either way, and status 3
        // lets a script tell a partial export from a full one.
        return report.linesSkipped > 0 ? kLinesSkipped : kAllExported;
    } catch (const AppError& error) {
        std::fprintf(stderr, "kestrine-export: %s\n", qPrintable(error.description()));
        return kFailed;
    }
}
