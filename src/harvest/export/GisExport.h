#pragma once

// Country files to one dataset of points in WGS 84, in the format that the
// output file's extension names (.gpkg, .geojson, .csv, .kml, .fgb).

#include <QString>
#include <QStringList>

namespace kestrine {

struct GisExportReport {
    qint64 townsWritten = 0;
    qint64 linesSkipped = 0;
    QStringList problems; // "FILE:LINE: what is wrong", one per skipped line (may be capped)
    QString summary() const; // one sentence for the user
};

// Reads every CODE.txt of folder (lines written with lineTemplate) and writes
// outputFile. Throws AppError when the folder or the output cannot be used;
// a line the template cannot read is skipped and reported.
GisExportReport ExportCountryFiles(const QString& folder, const QString& lineTemplate,
                                   const QString& outputFile);

// The extensions ExportCountryFiles understands, for a file dialog's filter.
QStringList GisExportFormats(); // e.g. "GeoPackage (*.gpkg)"

} // namespace kestrine
