#pragma once

// Country files to one dataset of points in WGS 84, in the format that the
// output file's extension names (.gpkg, .geojson, .csv, .kml, .fgb) or one
// named by its GDAL driver name.

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrine {

struct GisExportReport {
    qint64 townsWritten = 0;
    qint64 linesSkipped = 0;
    QStringList problems; // "FILE:LINE: what is wrong", one per skipped line
    // Files without a record of their template: "FILE: the template they were read with".
    QStringList filesWithoutRecord;
    bool cancelled = false;  // nothing was written
    QString summary() const; // one sentence for the user
    // The same naming the file written, the numbers grouped in thousands (the
    // window's result box, where large numbers are read, not parsed).
    QString summary(const QString& outputFile) const;
};

struct GisExportRequest {
    QString folder;     // of the country files (CODE.txt)
    QString outputFile;
    // Each file is read with the template recorded for it at its harvest. A file
    // without a record is read with the one of these, then of the presets, that
    // reads most of its first towns (the first of them on a tie).
    QStringList fallbackTemplates;
    // Called now and then with the bytes read so far and in all; false cancels
    // (the output file is then left as it was).
    std::function<bool(qint64 done, qint64 total)> progress;
    QString format{}; // a GDAL driver name (GisExportDrivers()); empty: the output file's extension chooses
    QString layer{};  // empty: "towns"
};

// Reads every CODE.txt of the folder and writes the output file. Throws AppError
// when the folder or the output cannot be used, or the first fallback template
// cannot place a town; a line that its file's template cannot read is skipped
// and reported.
GisExportReport ExportCountryFiles(const GisExportRequest& request);
// The same with lineTemplate as the only fallback before the presets.
GisExportReport ExportCountryFiles(const QString& folder, const QString& lineTemplate,
                                   const QString& outputFile);

// The extensions ExportCountryFiles understands, for a file dialog's filter.
QStringList GisExportFormats(); // e.g. "GeoPackage (*.gpkg)"
// The formats by GDAL driver name, for GisExportRequest::format.
QStringList GisExportDrivers(); // "GPKG", "GeoJSON", ...

} // namespace kestrine

Q_DECLARE_METATYPE(kestrine::GisExportReport)
