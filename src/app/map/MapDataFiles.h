#pragma once

#include <QString>
#include <QStringList>

namespace kestrine {

// The country outline files (from the npm package world-atlas).
inline constexpr const char* kDetailedOutlinesFile = "countries-50m.json";
inline constexpr const char* kCoarseOutlinesFile = "countries-110m.json";

// Where the map's data files are looked for, in order: the program folder's
// data/ (a build, or an install into one folder), the installed share folder
// (<prefix>/share/kestrine, found from the program folder), then the checkout's data/ that
// scripts/install-deps fills.
QStringList MapDataFolders();

// The first folder of folders that holds the file, or "" when none does.
QString FindMapDataFile(const QStringList& folders, const QString& fileName);

// What the map says when it has no outlines: what is missing and the command
// that fetches it.
QString MissingOutlinesText(const QStringList& folders);

} // namespace kestrine
