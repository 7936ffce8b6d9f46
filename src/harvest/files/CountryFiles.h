#pragma once

#include <QString>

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

} // namespace kestrine
