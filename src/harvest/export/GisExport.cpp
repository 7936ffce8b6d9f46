#include "harvest/export/GisExport.h"

#include "harvest/rules/NumberRules.h"
#include "harvest/export/PointDataset.h"
#include "harvest/export/TemplateReader.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace kestrine {

namespace {

const QString kSource = QStringLiteral("kestrine.export");
enum ErrorNumber { kNoFolder = 1121, kNoCountryFiles = 1122, kReadFailed = 1123 };
constexpr int kListedProblems = 200;

// Country files are in the locale's encoding: UTF-8 here, but files written
// under a legacy locale are windows-1252.
QString DecodeCountryText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder legacy("windows-1252");
    if (legacy.isValid())
        return legacy(bytes);
    return QString::fromLatin1(bytes);
}

// CODE.txt: a two-character country code, as the harvest names its files.
bool IsCountryFileName(const QString& name)
{
    if (name.size() != 6 || !name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return false;
    return name.at(0).isLetterOrNumber() && name.at(1).isLetterOrNumber();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(kReadFailed, kSource,
                       QStringLiteral("Cannot read the country file \"%1\": %2. Check its permissions.")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return file.readAll();
}

QString Plural(qint64 count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

QString GisExportReport::summary() const
{
    QString text = QStringLiteral("Exported %1.").arg(Plural(townsWritten, "town", "towns"));
    if (linesSkipped > 0) {
        text += QStringLiteral(" Skipped %1 that the template could not read (listed with file and line "
                               "number); if the files were written with another template, export with "
                               "that one.")
                    .arg(Plural(linesSkipped, "line", "lines"));
    }
    return text;
}

QStringList GisExportFormats()
{
    return PointDatasetFormats();
}

GisExportReport ExportCountryFiles(const QString& folder, const QString& lineTemplate, const QString& outputFile)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        throw AppError(kNoFolder, kSource,
                       QStringLiteral("The folder \"%1\" does not exist. Choose the output folder that "
                                      "holds the country files (CODE.txt).")
                           .arg(QDir::toNativeSeparators(folder)));
    }
    QStringList names = dir.entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Readable, QDir::Name);
    names.removeIf([](const QString& name) { return !IsCountryFileName(name); });
    if (names.isEmpty()) {
        throw AppError(kNoCountryFiles, kSource,
                       QStringLiteral("The folder \"%1\" holds no country file (CODE.txt, e.g. FR.txt). "
                                      "Harvest some countries first, or choose the folder they were "
                                      "written to.")
                           .arg(QDir::toNativeSeparators(folder)));
    }

    const TemplateReader reader(lineTemplate);
    const QChar separator = SystemDecimalSeparator();
    PointDataset dataset(outputFile);
    GisExportReport report;
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const QString fileCode = QFileInfo(name).completeBaseName();
        QStringList lines = DecodeCountryText(ReadFile(path)).split(u'\n');
        if (lines.last().isEmpty())
            lines.removeLast(); // after the last line's end
        for (QString& line : lines)
            if (line.endsWith(u'\r'))
                line.chop(1);

        const int step = reader.linesPerTown();
        for (qsizetype first = 0; first < lines.size(); first += step) {
            const QString text = lines.mid(first, step).join(u'\n');
            TemplateReader::Result result = reader.read(text, separator);
            if (!result.town) {
                ++report.linesSkipped;
                if (report.problems.size() < kListedProblems) {
                    report.problems << QStringLiteral("%1:%2: %3")
                                           .arg(QDir::toNativeSeparators(path))
                                           .arg(first + 1)
                                           .arg(result.problem);
                }
                continue;
            }
            dataset.add(result.town->countryCode.value_or(fileCode), *result.town);
            ++report.townsWritten;
        }
    }
    dataset.commit();
    return report;
}

} // namespace kestrine
