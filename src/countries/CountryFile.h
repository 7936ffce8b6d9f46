#pragma once

// The country file "Countries.txt": one line per country, code "=" name, lines
// ending with CR LF, text in the locale's encoding.

#include "countries/CountryEntry.h"
#include "platform/core/CountryTypes.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

// The country file that the start reads: "Countries.txt" in the program folder, except that
// a system install (see SystemInstall.h) first takes the user's own copy in UserDataFolder(),
// which Refresh writes there, and falls back to the packaged file beside the program.
QString CountryFilePath();
QString CountryFilePath(const QString& programFolder, const QStringList& systemPrefixes);

// Where Refresh writes the country file: beside the program, or for a system install the
// user's own copy, so that the packaged file is never rewritten.
QString RefreshCountryFilePath();
QString RefreshCountryFilePath(const QString& programFolder, const QStringList& systemPrefixes);

// One line cut at every "=": code before the first, name between the first and
// the second; nothing is trimmed. A line without "=" is all code.
struct CountryLine {
    QString code;
    QString name;
};
CountryLine SplitCountryLine(const QString& line);

// What a file's text gives: list items (code and name both non-empty, file order)
// and the name map (every line with a non-empty code). A repeated code keeps its
// first line; an empty code is left out of both.
struct CountryFileContents {
    CountryEntryList items;
    CountryNameMap names;
};
CountryFileContents ParseCountryFile(const QString& text);

// The file's text: each line in the given character set (the locale's), a line
// that is not valid there as windows-1252.
QString DecodeCountryFile(const QByteArray& bytes, const QByteArray& charset);

// Reads and parses the file. A missing or unreadable file gives empty contents
// and a message for the user.
struct CountryFileRead {
    enum class Status { Loaded, Missing, Unreadable };
    Status status = Status::Loaded;
    CountryFileContents contents;
    QString message; // empty when loaded

    bool loaded() const { return status == Status::Loaded; }
};
CountryFileRead ReadCountryFile(const QString& filePath);

// Writes code "=" name CR LF for each entry, through a temporary file that
// replaces the old one only once it is complete; a missing folder is made first. Returns the message for the
// user on failure; the old file then stays as it was.
std::optional<QString> WriteCountryFile(const QString& filePath, const CountryEntryList& entries);

} // namespace kestrine
