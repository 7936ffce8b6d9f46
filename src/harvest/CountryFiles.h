#pragma once

#include <QFile>
#include <QString>

#include "harvest/LocaleEncoder.h"

namespace kestrine {

// Whether a country code can name a file of its own in the output folder:
// not empty, not "." or "..", no path separator and no control character.
bool IsPlainFileNameCode(const QString& countryCode);

// The output folder with a separator at its end.
QString FolderWithSeparator(const QString& folder);

// The country's current output file "<folder><CODE>.txt".
QString CountryFilePath(const QString& folder, const QString& countryCode);
// Its backup: the current file's name with ".bak" appended.
QString BackupFilePath(const QString& folder, const QString& countryCode);

// Deletes an existing backup, then moves an existing current file to the
// backup name. Throws AppError when a step fails.
void RotateBackup(const QString& folder, const QString& countryCode);

// A country's output file: lines in the locale's character set, each ending in
// CR LF. Open and write failures throw AppError.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void open(const QString& path); // created empty
    bool isOpen() const { return file_.isOpen(); }
    void writeLine(const QString& line);
    void close(); // flushes; throws when the data cannot be written
    // Whether a character was written as '?' since the last call (the locale's
    // character set could not hold it); clears the memory.
    bool takeReplacedCharacters();

private:
    QFile file_;
    LocaleEncoder encoder_;
};

} // namespace kestrine
