#pragma once

// A dataset of town points in WGS 84 written through GDAL/OGR, in the format
// that the file's extension names or one given by its GDAL name. The file
// appears only when it is complete: the points go to a temporary file beside
// it that replaces it on commit.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestrine {

struct ReadTown;

// The formats, for a file dialog's filter: "GeoPackage (*.gpkg)" ...
QStringList PointDatasetFormats();
// The formats by their GDAL driver names: "GPKG", "GeoJSON", "CSV", "KML", "FlatGeobuf".
QStringList PointDatasetDrivers();

inline constexpr const char* kDefaultLayerName = "towns";

class PointDataset {
public:
    // Throws AppError when neither the driver name (empty: the extension
    // chooses) nor the extension names a format, when the format cannot name
    // a layer and one other than the default is asked for, or when the file
    // cannot be made.
    explicit PointDataset(const QString& path, const QString& driver = {}, const QString& layer = {});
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
