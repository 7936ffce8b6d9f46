/*
 * Pipes a folder's country files into one point dataset: each town the reader hands over goes
 * straight into the dataset, so nothing here gathers the towns in memory. The folder and the first
 * fallback template are checked before the dataset is made, and a stopped reading skips the commit
 * that would put the output file in place. The remaining functions word the report and pass on the
 * dataset's format lists.
 */
#include "harvest/export/GisExport.h"

#include "harvest/export/CountryFolderReader.h"
#include "harvest/export/PointDataset.h"
#include "harvest/export/TemplateReader.h"

#include <QDir>
#include <QLocale>

namespace kestrine {

namespace {

QString Plural(qint64 count, const char* one, const char* many, bool grouped = false)
{
    const QString number = grouped ? QLocale(QLocale::English).toString(count) : QString::number(count);
    return QStringLiteral("%1 %2").arg(number, QLatin1String(count == 1 ? one : many));
}

QString Summary(const GisExportReport& report, const QString& outputFile)
{
    if (report.cancelled)
        return QStringLiteral("The export was cancelled; no file was written.");
    // The file name doubles as the switch for grouping: with one, 12345 towns read "12,345 towns",
    // without one "12345 towns".
    const bool grouped = !outputFile.isEmpty();
    QString text = grouped ? QStringLiteral("Exported %1 to \"%2\".")
                                 .arg(Plural(report.townsWritten, "town", "towns", true),
                                      QDir::toNativeSeparators(outputFile))
                           : QStringLiteral("Exported %1.").arg(Plural(report.townsWritten, "town", "towns"));
    if (report.linesSkipped > 0) {
        text += QStringLiteral(" Skipped %1 that the template could not read (listed with file and line "
                               "number); if the files were written with another template, export with "
                               "that one.")
                    .arg(Plural(report.linesSkipped, "line", "lines", grouped));
    }
    return text;
}

} // namespace

QString GisExportReport::summary() const
{
    return Summary(*this, {});
}

QString GisExportReport::summary(const QString& outputFile) const
{
    return Summary(*this, outputFile);
}

QStringList GisExportDrivers()
{
    return PointDatasetDrivers();
}

QStringList GisExportFormats()
{
    return PointDatasetFormats();
}

GisExportReport ExportCountryFiles(const QString& folder, const QString& lineTemplate, const QString& outputFile)
{
    // The braces fill GisExportRequest by position: the empty values are progress, format and
    // layer, so a field added or moved there must be matched here.
    return ExportCountryFiles(GisExportRequest{folder, outputFile, {lineTemplate}, {}, {}, {}});
}

GisExportReport ExportCountryFiles(const GisExportRequest& request)
{
    // A folder without country files, or a template that cannot place a town,
    // gets no output file.
    CountryFileNames(request.folder);
    // The reader is built just for its constructor's throw and dropped at once.
    if (!request.fallbackTemplates.isEmpty())
        TemplateReader{request.fallbackTemplates.first()};
    PointDataset dataset(request.outputFile, request.format, request.layer);
    const CountryFolderReport read = ReadCountryFolder(
        {request.folder, request.fallbackTemplates, request.progress},
        [&dataset](const QString& fileCode, const ReadTown& town) {
            // The country in the line wins over the file's code. A country that was read but is
            // empty stays empty, because the optional then holds a value.
            dataset.add(town.countryCode.value_or(fileCode), town);
        });
    GisExportReport report{read.towns, read.linesSkipped, read.problems, read.filesWithoutRecord, read.stopped};
    if (!report.cancelled)
        dataset.commit(); // without it the dataset leaves the output file as it was
    return report;
}

} // namespace kestrine
