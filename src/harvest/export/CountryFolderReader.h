#pragma once

// Reads the towns of an output folder's country files (CODE.txt) back, each
// file with the template it was written with: the one the folder records for
// it, else the fallback that reads most of its first towns. The GIS export and
// the window's map both read folders through here.

#include "harvest/export/TemplateReader.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kestrine {

struct CountryFolderRead {
    QString folder;
    // For files without a record: tried in this order, then the presets. The
    // first one given must be able to place a town (else AppError).
    QStringList fallbackTemplates;
    // Called now and then with the bytes read so far and in all; false stops the reading.
    std::function<bool(qint64 done, qint64 total)> progress;
};

struct CountryFolderReport {
    qint64 towns = 0;
    qint64 linesSkipped = 0;
    QStringList problems;           // "FILE:LINE: what is wrong", one per skipped line
    QStringList filesWithoutRecord; // "FILE: the template it was read with"
    bool stopped = false;           // progress answered false
};

// The folder's country files (CODE.txt) by name; none when there is no such folder.
QStringList FindCountryFiles(const QString& folder);
// The same; throws AppError (in the user's words)
// when the folder does not exist or holds none.
QStringList CountryFileNames(const QString& folder);

// Calls town(code of the file, town) for every town that a file's template
// reads, in file-name order and line order. Throws AppError when a file cannot
// be read.
CountryFolderReport ReadCountryFolder(const CountryFolderRead& request,
                                      const std::function<void(const QString& fileCode, const ReadTown& town)>& town);

} // namespace kestrine
