/*
 * Writes town points through GDAL into a hidden temporary file and renames it over the target on
 * commit. The constructor picks a row of the format table, creates the file, its layer and the six
 * fields, and opens a transaction where the format has one; add() then writes one feature per
 * town, and commit() ends the transaction, closes, syncs and renames, in that order. Errors from
 * GDAL go through Impl::fail(), which takes GDAL's message, removes the temporary file and throws.
 * After a commit or a failure the dataset is closed and takes no more towns.
 */
#include "harvest/export/PointDataset.h"

#include "harvest/export/TemplateReader.h"
#include "platform/core/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kestrine {

namespace {

const QString kSource = QStringLiteral("kestrine.export");
enum ErrorNumber { kUnknownFormat = 1111, kCreateFailed = 1112, kWriteFailed = 1113, kNoDriver = 1114 };

// One row per format, and the one place to add another: both lookups, both public lists and the
// constructor work from this table. The extension is in lower case because FormatOf() lowers the
// path's before comparing.
struct Format {
    const char* extension;
    const char* driver;
    const char* description;
    std::initializer_list<const char*> datasetOptions;
    std::initializer_list<const char*> layerOptions;
    const char* nameField = nullptr; // a field of the driver's own that names the point on a map
    // Left out when a layer name is asked for, so that the file keeps it.
    const char* unnamedLayerOption = nullptr;
    bool keepsLayerName = true; // false: the file's name is the layer's
};

// Numbers are written with 15 significant digits: the text of the country
// files has at most that many, so every value reads back as the same double.
const Format kFormats[] = {
    {"gpkg", "GPKG", "GeoPackage", {}, {}},
    {"geojson", "GeoJSON", "GeoJSON", {}, {"SIGNIFICANT_FIGURES=15"}, nullptr, "WRITE_NAME=NO"},
    // No geometry column: the fields carry the point.
    {"csv", "CSV", "CSV", {}, {"LINEFORMAT=CRLF"}, nullptr, nullptr, false},
    {"kml", "KML", "KML", {}, {}, "Name"}, // the placemark's name, beside the town field
    {"fgb", "FlatGeobuf", "FlatGeobuf", {}, {}},
};

// In the order of FieldIndex, which indexes this array. The constructor makes the fields up to
// kTown text and the ones after it real numbers, so a new text field belongs before latitude.
const char* const kFieldNames[] = {"country", "region", "town", "latitude", "longitude", "altitude"};
enum FieldIndex { kCountry, kRegion, kTown, kLatitude, kLongitude, kAltitude, kFieldCount };

// Gives the last message GDAL recorded, so it has to be called before another GDAL call can
// replace that message.
QString GdalMessage()
{
    const QString message = QString::fromUtf8(CPLGetLastErrorMsg());
    return message.isEmpty() ? QStringLiteral("no reason given") : message;
}

// GDAL reports through its error handler; the messages go into our errors instead of stderr.
struct QuietGdal {
    QuietGdal()
    {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        // An error left from earlier work would otherwise be quoted as the reason for a failure in
        // this scope.
        CPLErrorReset();
    }
    ~QuietGdal() { CPLPopErrorHandler(); }
};

void RegisterDrivers()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// Case does not matter, so "gpkg" finds "GPKG". The result points into the static table, and is
// null when no row has the name.
const Format* FormatNamed(const QString& driver)
{
    for (const Format& format : kFormats)
        if (driver.compare(QLatin1String(format.driver), Qt::CaseInsensitive) == 0)
            return &format;
    return nullptr;
}

const Format* FormatOf(const QString& path)
{
    // The suffix is what follows the last dot: "towns.v2.GeoJSON" gives "geojson". A name without
    // a dot gives an empty suffix, which matches no row.
    const QString extension = QFileInfo(path).suffix().toLower();
    for (const Format& format : kFormats)
        if (extension == QLatin1String(format.extension))
            return &format;
    return nullptr;
}

// Holds the options in the null-terminated list form that GDAL takes, and has to live until the
// call that is given the list returns.
struct Options {
    CPLStringList list;
    explicit Options(std::initializer_list<const char*> options)
    {
        for (const char* option : options)
            list.AddString(option);
    }
};

} // namespace

QStringList PointDatasetDrivers()
{
    QStringList drivers;
    for (const Format& format : kFormats)
        drivers << QLatin1String(format.driver);
    return drivers;
}

QStringList PointDatasetFormats()
{
    QStringList formats;
    for (const Format& format : kFormats)
        formats << QStringLiteral("%1 (*.%2)").arg(QLatin1String(format.description), QLatin1String(format.extension));
    return formats;
}

namespace {

struct GdalDatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};

// Flushes a file or folder to the disk: the export replaces an earlier file
// only once its own bytes are there. Returns 0 or the system's error number.
int SyncPath(const QString& path)
{
    // Reading access is enough for fsync, and it lets the same function open a folder, which
    // cannot be opened for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The error number is taken before close(), which may set errno itself.
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace

struct PointDataset::Impl {
    QString path;
    // Empty until the constructor has chosen the name and again after a successful commit;
    // discard() removes a file only while it is set.
    QString temporaryPath;
    std::unique_ptr<GDALDataset, GdalDatasetCloser> dataset;
    // Owned by the dataset, so it is dead once the dataset closes; close() clears both together.
    OGRLayer* layer = nullptr;
    int fields[kFieldCount] = {}; // index in the layer: a driver may have fields of its own first
    int nameField = -1;
    bool inTransaction = false;

    void close()
    {
        dataset.reset();
        layer = nullptr;
    }
    // May run more than once, as it does when the destructor follows a failed add(): closing a
    // null dataset does nothing, and a file already gone is no error. The dataset is closed first
    // because closing can still write to the file.
    void discard()
    {
        close();
        if (!temporaryPath.isEmpty())
            QFile::remove(temporaryPath);
    }
    [[noreturn]] void fail(ErrorNumber number, const QString& what)
    {
        // Read before discard(), since closing the dataset can replace GDAL's last message.
        const QString reason = GdalMessage();
        discard();
        throw AppError(number, kSource,
                       QStringLiteral("%1 \"%2\": %3. Check that the folder exists, is writable and "
                                      "has room, then export again.")
                           .arg(what, QDir::toNativeSeparators(path), reason));
    }
};

// When a constructor throws, the destructor does not run, so each failure after the temporary file
// may exist has to call discard() itself, directly or through fail(). The checks before that point
// can simply throw.
PointDataset::PointDataset(const QString& path, const QString& driverName, const QString& layer)
    : d(std::make_unique<Impl>())
{
    d->path = path;
    // A driver name overrules the extension: "GPKG" with the path "towns.csv" writes a GeoPackage
    // under that name.
    const Format* format = driverName.isEmpty() ? FormatOf(path) : FormatNamed(driverName);
    if (!format && !driverName.isEmpty()) {
        throw AppError(kUnknownFormat, kSource,
                       QStringLiteral("\"%1\" is no export format. Name one of: %2.")
                           .arg(driverName, PointDatasetDrivers().join(QStringLiteral(", "))));
    }
    if (!format) {
        throw AppError(kUnknownFormat, kSource,
                       QStringLiteral("\"%1\" names no export format. End the file name with one of: %2.")
                           .arg(QDir::toNativeSeparators(path), PointDatasetFormats().join(QStringLiteral(", "))));
    }
    RegisterDrivers();
    QuietGdal quiet;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format->driver);
    if (!driver) {
        throw AppError(kNoDriver, kSource,
                       QStringLiteral("This GDAL library has no %1 driver. Install GDAL with its "
                                      "plugins (scripts/install-deps) and export again.")
                           .arg(QLatin1String(format->driver)));
    }

    const QString layerName = layer.isEmpty() ? QString::fromLatin1(kDefaultLayerName) : layer;
    // Asking for the default name outright is accepted, since it gives the same file as leaving
    // the name out.
    if (!format->keepsLayerName && layerName != QLatin1String(kDefaultLayerName)) {
        throw AppError(kUnknownFormat, kSource,
                       QStringLiteral("A %1 file holds no layer name (its file name names its one layer), so "
                                      "the layer cannot be \"%2\". Leave the layer name out, or choose another "
                                      "format.")
                           .arg(QLatin1String(format->description), layerName));
    }

    // The temporary file ends in the format's extension: some drivers make a
    // folder otherwise.
    const QFileInfo info(path);
    // Process 4211 writing "/out/towns.gpkg" uses "/out/.towns.partial-4211.gpkg". The same folder
    // keeps the later rename within one file system, and the process number keeps two running
    // exports to one target apart.
    d->temporaryPath = info.dir().filePath(QStringLiteral(".%1.partial-%2.%3")
                                               .arg(info.completeBaseName())
                                               .arg(QCoreApplication::applicationPid())
                                               .arg(QLatin1String(format->extension)));
    // An earlier process with the same number may have died and left its file here, which could
    // make Create() fail.
    QFile::remove(d->temporaryPath);

    Options datasetOptions(format->datasetOptions);
    // No width, height or bands, and no pixel type: this is how GDAL is asked for a dataset that
    // holds vector layers alone.
    d->dataset.reset(driver->Create(QFile::encodeName(d->temporaryPath).constData(), 0, 0, 0, GDT_Unknown,
                                datasetOptions.list.List()));
    if (!d->dataset)
        d->fail(kCreateFailed, QStringLiteral("Cannot create the export file"));

    OGRSpatialReference wgs84;
    if (wgs84.importFromEPSG(4326) != OGRERR_NONE) {
        // Not through fail(), whose advice is about the folder and its room; here it is the PROJ
        // data that needs attention.
        const QString reason = GdalMessage();
        d->discard();
        throw AppError(kNoDriver, kSource,
                       QStringLiteral("Cannot describe WGS 84 (EPSG:4326): %1. Install GDAL with its PROJ "
                                      "data (scripts/install-deps), then export again.")
                           .arg(reason));
    }
    // Without this, GDAL 3 follows the axis order of EPSG:4326, latitude first, and the points
    // built in add() would be taken with their coordinates swapped.
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER); // x = longitude, y = latitude
    Options layerOptions(format->layerOptions);
    // Tests the caller's argument, not layerName: a GeoJSON file asked for with the layer "towns"
    // keeps that name, one asked for without a layer has none.
    if (format->unnamedLayerOption && layer.isEmpty())
        layerOptions.list.AddString(format->unnamedLayerOption);
    d->layer = d->dataset->CreateLayer(layerName.toUtf8().constData(), &wgs84, wkbPoint, layerOptions.list.List());
    if (!d->layer)
        d->fail(kCreateFailed, QStringLiteral("Cannot create the towns layer in the export file"));
    for (int i = 0; i < kFieldCount; ++i) {
        OGRFieldDefn field(kFieldNames[i], i <= kTown ? OFTString : OFTReal);
        if (d->layer->CreateField(&field) != OGRERR_NONE)
            d->fail(kCreateFailed, QStringLiteral("Cannot add the field %1 to the export file").arg(kFieldNames[i]));
        // Asked from the layer instead of taking i, and add() must use these numbers in place of
        // FieldIndex.
        d->fields[i] = d->layer->GetLayerDefn()->GetFieldIndex(kFieldNames[i]);
    }
    if (format->nameField)
        d->nameField = d->layer->GetLayerDefn()->GetFieldIndex(format->nameField);
    // One transaction for all points where the format has them (GeoPackage): far faster.
    d->inTransaction = d->dataset->StartTransaction() == OGRERR_NONE;
}

// After a commit there is neither an open dataset nor a temporary name, so this does nothing;
// otherwise the unfinished file goes.
PointDataset::~PointDataset()
{
    QuietGdal quiet;
    d->discard();
}

// Needs an open layer, so it must not be called after commit() or after an add() that threw: one
// town that cannot be written ends the whole export.
void PointDataset::add(const QString& countryCode, const ReadTown& town)
{
    QuietGdal quiet;
    OGRFeature feature(d->layer->GetLayerDefn());
    feature.SetField(d->fields[kCountry], countryCode.toUtf8().constData());
    feature.SetField(d->fields[kRegion], town.region.toUtf8().constData());
    const QByteArray name = town.town.toUtf8();
    feature.SetField(d->fields[kTown], name.constData());
    if (d->nameField >= 0)
        feature.SetField(d->nameField, name.constData());
    feature.SetField(d->fields[kLatitude], town.latitude);
    feature.SetField(d->fields[kLongitude], town.longitude);
    // An unknown altitude is written as null, to keep it apart from a town at 0.
    if (town.altitude)
        feature.SetField(d->fields[kAltitude], *town.altitude);
    else
        feature.SetFieldNull(d->fields[kAltitude]);
    // x is the longitude and y the latitude, matching the axis order set on the layer.
    OGRPoint point(town.longitude, town.latitude);
    feature.SetGeometry(&point);
    if (d->layer->CreateFeature(&feature) != OGRERR_NONE)
        d->fail(kWriteFailed, QStringLiteral("Cannot write a town to the export file"));
}

// Each step depends on the one before: closing writes what GDAL still buffers, the sync brings
// those bytes to the disk, and the rename then shows the finished file. Renaming earlier could
// replace a good file with an incomplete one. A failure up to and including the rename leaves the
// old file in place.
void PointDataset::commit()
{
    QuietGdal quiet;
    if (d->inTransaction && d->dataset->CommitTransaction() != OGRERR_NONE)
        d->fail(kWriteFailed, QStringLiteral("Cannot write the towns to the export file"));
    d->inTransaction = false;
    // Closing flushes: a format that writes its index or trailer then may fail here.
    CPLErrorReset();
    d->close();
    // The deleter drops what GDALClose() returns, so the error state, cleared just before, is the
    // sign of a failed close. Warnings rank below CE_Failure and do not stop the export.
    if (CPLGetLastErrorType() >= CE_Failure)
        d->fail(kWriteFailed, QStringLiteral("Cannot finish the export file"));
    if (const int error = SyncPath(d->temporaryPath); error != 0) {
        // From here on the reasons come from the system and not from GDAL, so these two errors are
        // built here instead of in fail().
        d->discard();
        throw AppError(kWriteFailed, kSource,
                       QStringLiteral("Cannot write the export file \"%1\" to the disk: %2. Check that the "
                                      "disk has room, then export again.")
                           .arg(QDir::toNativeSeparators(d->path), QString::fromLocal8Bit(std::strerror(error))));
    }
    // On POSIX systems rename() replaces an existing file in one step, so a reader of the path
    // finds either the old file or the new one.
    if (std::rename(QFile::encodeName(d->temporaryPath).constData(), QFile::encodeName(d->path).constData()) != 0) {
        // Copied before discard(), because removing the file can change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        d->discard();
        throw AppError(kWriteFailed, kSource,
                       QStringLiteral("Cannot put the export file in place as \"%1\": %2. Check that the "
                                      "folder allows changes and that no folder has that name.")
                           .arg(QDir::toNativeSeparators(d->path), reason));
    }
    // The file now belongs to the target path, so the destructor is left with nothing to remove.
    d->temporaryPath.clear();
    // The rename itself survives a power cut once the folder is flushed; the
    // file is complete either way, so a failure here is not the export's.
    SyncPath(QFileInfo(d->path).absolutePath());
}

} // namespace kestrine
