/*
 * Finds, reads and writes the list of countries kept as a text file. Reading goes from bytes to
 * text line by line, then to list items and a name map; writing encodes the entries and replaces
 * the whole file. Failures to read or write come back as messages for the user. The path to read
 * is derived from the path a refresh writes, so a refreshed list is found first.
 */
#include "countries/CountryFile.h"

#include "platform/core/LocaleCharset.h"
#include "settings/mGeneral.h"
#include "settings/SystemInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

namespace kestrine {

namespace {

const QString kCountryFileName = QStringLiteral("Countries.txt");

} // namespace

QString CountryFilePath(const QString& programFolder, const QStringList& systemPrefixes)
{
    // Outside a system install both candidates are the same path, so the check matters only for a
    // system install, whose user copy may not exist yet.
    const QString refreshed = RefreshCountryFilePath(programFolder, systemPrefixes);
    if (QFileInfo(refreshed).isFile())
        return refreshed;
    return programFolder + kCountryFileName;
}

QString CountryFilePath()
{
    return CountryFilePath(AppFolder(), SystemPrefixes());
}

// Folder and name are simply joined, so programFolder must end with a separator.
QString RefreshCountryFilePath(const QString& programFolder, const QStringList& systemPrefixes)
{
    if (IsSystemInstall(programFolder, systemPrefixes))
        return UserDataFolder() + kCountryFileName;
    return programFolder + kCountryFileName;
}

QString RefreshCountryFilePath()
{
    return RefreshCountryFilePath(AppFolder(), SystemPrefixes());
}

CountryLine SplitCountryLine(const QString& line)
{
    const QStringList parts = line.split(u'=');
    return {parts.at(0), parts.size() > 1 ? parts.at(1) : QString()};
}

QString DecodeCountryFile(const QByteArray& bytes, const QByteArray& charset)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        // end lies past the LF, so each line keeps its terminator and ParseCountryFile can split
        // the joined text again; a last line without LF runs to the end of the bytes.
        end = end < 0 ? bytes.size() : end + 1;
        text += DecodeLocaleLine(QByteArrayView(bytes).sliced(start, end - start), charset);
        start = end;
    }
    return text;
}

CountryFileContents ParseCountryFile(const QString& text)
{
    CountryFileContents contents;
    QStringList lines = text.split(u'\n');
    // The terminator of the last line leaves an empty piece behind it; a last line
    // without terminator is a line like the others.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const CountryLine parsed = SplitCountryLine(line);
        // The name map also records which codes were seen. For "DE=" followed by "DE=Germany" the
        // first line stores an empty name and the second is skipped, so the code does not reach
        // the list.
        if (parsed.code.isEmpty() || contents.names.contains(parsed.code))
            continue;
        contents.names.insert(parsed.code, parsed.name);
        if (!parsed.name.isEmpty())
            contents.items.append({parsed.code, parsed.name, false});
    }
    return contents;
}

CountryFileRead ReadCountryFile(const QString& filePath)
{
    CountryFileRead result;
    QFile file(filePath);
    if (!QFileInfo::exists(filePath)) {
        result.status = CountryFileRead::Status::Missing;
        result.message = QStringLiteral("The country file %1 was not found. "
                                        "Press Refresh to fetch the list of countries from the site.")
                             .arg(filePath);
        return result;
    }
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // The error is tested as well as the open state, because readAll returns whatever it got when
    // a read fails half way.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        result.status = CountryFileRead::Status::Unreadable;
        result.message = QStringLiteral("The country file %1 could not be read (%2). "
                                        "Check that it is a readable file, or press Refresh to "
                                        "fetch the list of countries anew.")
                             .arg(filePath, file.errorString());
        return result;
    }
    result.contents = ParseCountryFile(DecodeCountryFile(bytes, LocaleCharset()));
    return result;
}

std::optional<QString> WriteCountryFile(const QString& filePath, const CountryEntryList& entries)
{
    QString text;
    for (const CountryEntry& entry : entries)
        text += entry.code + u'=' + entry.name + QStringLiteral("\r\n");
    QStringEncoder encode(LocaleCharset().constData());
    // The encoder is invalid when Qt has no converter for the charset's name; UTF-8 then takes its
    // place.
    if (!encode.isValid())
        encode = QStringEncoder(QStringConverter::Utf8);
    const QByteArray bytes = encode(text);

    QSaveFile file(filePath);
    QDir().mkpath(QFileInfo(filePath).path());
    // The order counts: a failed open or a short write stops the chain before commit, and only
    // commit puts the new file in place.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return std::nullopt;
    file.cancelWriting();
    return QStringLiteral("The country file %1 could not be written (%2). The list of countries "
                          "is unchanged. Check that the folder %3 is writable and that "
                          "the disk has room, then press Refresh again.")
        .arg(filePath, file.errorString(), QDir::toNativeSeparators(QFileInfo(filePath).path()));
}

} // namespace kestrine
