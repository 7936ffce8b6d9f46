// The export of a whole world's harvest: the gazetteer's towns written as
// country files with the default template, then exported to every format.
// Prints one line per format: wall time, CPU time, towns per second, file size.

#include "../harvest/ProcessTimes.h"
#include "harvest/export/GisExport.h"
#include "harvest/rules/OutputTemplate.h"
#include "platform/core/AppError.h"
#include "site/Gazetteer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <charconv>
#include <cstdio>

using namespace kestrine;

namespace {

// Reads a leading number with a dot as decimal sign, whatever the locale. from_chars leaves value
// alone when it fails, so an empty or non-numeric field gives 0.
double Number(std::string_view text)
{
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The length is passed along because a string_view need not end in a null character.
QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// One CODE.txt per country, lines as the harvest forms them.
qint64 WriteCountryFiles(const site::Gazetteer& gazetteer, const QString& folder)
{
    // Lines are gathered per country in memory, so towns may come in any order and each file is
    // opened and written once.
    QHash<QString, QByteArray> files;
    for (const site::Town& t : gazetteer.Towns()) {
        // Filled by position; the empty braces leave the second field at its default.
        const TownRecord town{Text(t.country), {}, Text(t.region), Text(t.name),
                              Number(t.latitude), Number(t.longitude), Number(t.altitude)};
        files[town.countryCode] += FormOutputLine(kDefaultFormat, town, u'.').toUtf8() + "\r\n";
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(folder + u'/' + it.key() + QStringLiteral(".txt"));
        // A failed open or a short write gives up at once with -1 in place of the town count.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return -1;
    }
    return qint64(gazetteer.Towns().size());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Extensions can only follow a gazetteer path: with "towns.txt csv" the file is towns.txt and
    // CSV is the one format run; with no arguments both defaults apply.
    const QString gazetteerPath = args.value(0, QStringLiteral(KESTRINE_SOURCE_DIR "/data/cities1000.txt"));
    QStringList formats = args.mid(1);
    if (formats.isEmpty())
        formats = {QStringLiteral("gpkg"), QStringLiteral("geojson"), QStringLiteral("csv"), QStringLiteral("kml"),
                   QStringLiteral("fgb")};

    // Holds the country files and the exports, and is deleted with its contents when main returns,
    // also after an error.
    QTemporaryDir folder;
    qint64 towns = 0;
    try {
        const auto gazetteer = site::Gazetteer::LoadFile(gazetteerPath.toStdString(), site::LoadPlaceNames());
        towns = WriteCountryFiles(gazetteer, folder.path());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "export_bench: %s (usage: export_bench [GAZETTEER] [EXTENSION...])\n", error.what());
        return 1;
    }
    // count() includes "." and "..", so 252 entries mean 250 countries. This has to run before the
    // first export, whose output lands in the same folder.
    std::printf("towns=%lld countries=%lld\n", towns, qint64(QDir(folder.path()).count()) - 2);

    for (const QString& extension : formats) {
        const QString output = folder.path() + QStringLiteral("/world.") + extension;
        QElapsedTimer wall;
        wall.start();
        const double cpu = CpuSeconds();
        try {
            // The template is the one the lines were written with, so they can be read back; the
            // format is told only by the extension of the output's name.
            const GisExportReport report = ExportCountryFiles(folder.path(), kDefaultFormat, output);
            const double seconds = wall.elapsed() / 1000.0;
            // CPU time covers the whole process, so it can exceed the wall time if an export uses
            // several threads.
            std::printf("format=%s wall_s=%.2f cpu_s=%.2f towns=%lld skipped=%lld towns_per_s=%.0f size_mb=%.1f\n",
                        qPrintable(extension), seconds, CpuSeconds() - cpu, report.townsWritten, report.linesSkipped,
                        double(report.townsWritten) / seconds, double(QFileInfo(output).size()) / 1e6);
        } catch (const AppError& error) {
            std::fprintf(stderr, "export_bench: %s\n", qPrintable(error.description()));
            return 1;
        }
        // Shows each format's line as soon as it is done, even when stdout is a pipe or a file.
        std::fflush(stdout);
        // Leaves the folder to the country files again before the next format.
        QFile::remove(output);
    }
    return 0;
}
