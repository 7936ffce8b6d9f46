#pragma once

// A dataset of town points in WGS 84 written through GDAL/OGR, in the format
// that the file's extension names. The file appears only when it is complete:
// the points go to a temporary file beside it that replaces it on commit.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestrine {

struct ReadTown;

// The formats, for a file dialog's filter: "GeoPackage (*.gpkg)" ...
QStringList PointDatasetFormats();

class PointDataset {
public:
    // Throws AppError when the extension names no format or the file cannot be made.
    explicit PointDataset(const QString& path);
    ~PointDataset(); // without commit: the temporary file is removed, the old file stays
    PointDataset(const PointDataset&) = delete;
    PointDataset& operator=(const PointDataset&) = delete;

    void add(const QString& countryCode, const ReadTown& town); // throws AppError
    void commit();                                              // throws AppError

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kestrine
