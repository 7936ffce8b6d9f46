/*
 * Reads the towns back out of a folder of harvested country files and passes them one by one to a
 * callback. ReadCountryFolder lists the files, decodes each into lines and reads these in groups,
 * as many lines as the template uses per town. The template is the one recorded for the file, or
 * else the candidate that reads most of its first towns. A group that cannot be read is reported
 * and skipped, while a missing folder, a folder without country files or an unreadable file throws
 * AppError.
 */
#include "harvest/export/CountryFolderReader.h"

#include "harvest/files/FileTemplates.h"
#include "harvest/rules/NumberRules.h"
#include "harvest/rules/OutputTemplate.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <vector>

namespace kestrine {

namespace {

const QString kSource = QStringLiteral("kestrine.export");
enum ErrorNumber { kNoFolder = 1121, kNoCountryFiles = 1122, kReadFailed = 1123 };
constexpr int kTownsToChooseBy = 20; // first towns of a file that choose its template
constexpr qint64 kProgressEveryLines = 2000;

// Country files are in the locale's encoding: UTF-8 here, but files written
// under a legacy locale are windows-1252.
QString DecodeCountryText(const QByteArray& bytes)
{
    // One invalid sequence sends the whole file to the legacy decoder: an "é" stored as the single
    // byte 0xE9 before a plain letter is not valid UTF-8. The error flag has a meaning only after
    // the decoding.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder legacy("windows-1252");
    // Not every Qt build has this decoder; Latin-1 accepts any byte but differs from it in 0x80 to
    // 0x9F.
    if (legacy.isValid())
        return legacy(bytes);
    return QString::fromLatin1(bytes);
}

// CODE.txt: a two-character country code, as the harvest names its files.
bool IsCountryFileName(const QString& name)
{
    // Two characters and ".txt" make six: "FR.txt" passes, "notes.txt" does not.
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

// A country file's lines, the line ends dropped.
QStringList ReadLines(const QString& path)
{
    QStringList lines = DecodeCountryText(ReadFile(path)).split(u'\n');
    // last() is valid even for an empty file, because split() then gives one empty text; removing
    // it leaves no lines.
    if (lines.last().isEmpty())
        lines.removeLast(); // after the last line's end
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

int TownsRead(const TemplateReader& reader, const QStringList& lines, QChar separator)
{
    int read = 0;
    const int step = reader.linesPerTown();
    // Stops after 20 groups or at the end of the file; mid() simply returns fewer lines for an
    // incomplete last group. The step must be at least 1, or the loop would not advance.
    for (qsizetype first = 0, towns = 0; first < lines.size() && towns < kTownsToChooseBy; first += step, ++towns)
        if (reader.read(lines.mid(first, step).join(u'\n'), separator).town)
            ++read;
    return read;
}

// The candidates' reader that reads most of the file's first towns.
const TemplateReader& ChooseReader(const std::vector<TemplateReader>& candidates, const QStringList& lines,
                                   QChar separator, qsizetype& chosen)
{
    chosen = 0;
    // Starting at -1 lets the first candidate win even when none reads a town, and the strict
    // comparison below keeps the earlier one on a tie. The order of the candidates is therefore
    // their priority.
    int best = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const int read = TownsRead(candidates[i], lines, separator);
        if (read > best) {
            best = read;
            chosen = qsizetype(i);
        }
    }
    return candidates[size_t(chosen)];
}

} // namespace

QStringList FindCountryFiles(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    // Sorted by name, so the files and their towns come in a steady order.
    QStringList names = QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Readable, QDir::Name);
    names.removeIf([](const QString& name) { return !IsCountryFileName(name); });
    return names;
}

QStringList CountryFileNames(const QString& folder)
{
    // FindCountryFiles makes the same test but returns an empty list; testing here first lets a
    // missing folder have its own message.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        throw AppError(kNoFolder, kSource,
                       QStringLiteral("The folder \"%1\" does not exist. Choose the output folder that "
                                      "holds the country files (CODE.txt).")
                           .arg(QDir::toNativeSeparators(folder)));
    }
    const QStringList names = FindCountryFiles(folder);
    if (names.isEmpty()) {
        throw AppError(kNoCountryFiles, kSource,
                       QStringLiteral("The folder \"%1\" holds no country file (CODE.txt, e.g. FR.txt). "
                                      "Harvest some countries first, or choose the folder they were "
                                      "written to.")
                           .arg(QDir::toNativeSeparators(folder)));
    }
    return names;
}

CountryFolderReport ReadCountryFolder(const CountryFolderRead& request,
                                      const std::function<void(const QString& fileCode, const ReadTown& town)>& town)
{
    const QDir dir(request.folder);
    const QStringList names = CountryFileNames(request.folder);

    // The fallbacks, then the presets, each once; the first one given must be usable.
    QStringList fallbacks = request.fallbackTemplates;
    fallbacks << kDefaultFormat << kCsvFormat << kTabFormat;
    // Done before the readers are built, so that candidates and fallbacks keep the same indexes;
    // fallbacks[chosen] below depends on it.
    fallbacks.removeDuplicates();
    std::vector<TemplateReader> candidates;
    for (const QString& candidate : fallbacks)
        candidates.emplace_back(candidate);
    const QHash<QString, QString> recorded = CommittedTemplates(request.folder);

    qint64 total = 0;
    for (const QString& name : names)
        total += QFileInfo(dir.filePath(name)).size();
    qint64 done = 0;
    // Without a progress function the reading goes on; a function that returns false stops it.
    const auto goOn = [&](qint64 bytes) { return !request.progress || request.progress(bytes, total); };

    const QChar separator = SystemDecimalSeparator();
    CountryFolderReport report;
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // "FR.txt" gives "FR", the key under which a recorded template is looked up and the code
        // passed to the callback.
        const QString fileCode = QFileInfo(name).completeBaseName();
        const QStringList lines = ReadLines(path);

        std::optional<TemplateReader> own;
        const auto record = recorded.constFind(fileCode);
        if (record != recorded.constEnd()) {
            try {
                own.emplace(record.value());
            } catch (const AppError&) {
                // A record that cannot place a town is no record.
            }
        }
        qsizetype chosen = 0;
        // The recorded template wins without a trial; a guessed one is noted in the report with
        // its file.
        const TemplateReader& reader = own ? *own : ChooseReader(candidates, lines, separator, chosen);
        if (!own)
            report.filesWithoutRecord << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), fallbacks[chosen]);

        const int step = reader.linesPerTown();
        const qint64 fileBytes = QFileInfo(path).size();
        for (qsizetype first = 0; first < lines.size(); first += step) {
            // Asks about once in 2000 lines, at the first group that starts on or after a
            // multiple: with three lines per town 1998 is passed by and 2001 asks, since 2001 %
            // 2000 = 1 is below 3. The bytes done are estimated from the share of lines: 90000
            // bytes with 2001 of 6000 lines done give 30015.
            if (first > 0 && first % kProgressEveryLines < step
                && !goOn(done + fileBytes * first / std::max<qsizetype>(1, lines.size()))) {
                // The towns already passed to the callback stay counted, so a stopped report is a
                // partial one.
                report.stopped = true;
                return report;
            }
            const TemplateReader::Result result = reader.read(lines.mid(first, step).join(u'\n'), separator);
            if (!result.town) {
                // Counts one for each group, however many lines it has; the problem names the
                // group's first line, counted from 1.
                ++report.linesSkipped;
                report.problems << QStringLiteral("%1:%2: %3")
                                       .arg(QDir::toNativeSeparators(path))
                                       .arg(first + 1)
                                       .arg(result.problem);
                continue;
            }
            // Unlike the progress function, this callback is not tested first, so the caller must
            // give one.
            town(fileCode, *result.town);
            ++report.towns;
        }
        done += fileBytes;
        // Also asked after the last file, so a refusal there marks the report as stopped although
        // everything was read.
        if (!goOn(done)) {
            report.stopped = true;
            return report;
        }
    }
    return report;
}

} // namespace kestrine
