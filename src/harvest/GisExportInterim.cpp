// Stands in for the GIS export until its implementation is linked in: the
// window's Export button works and says that the export is not available.
#include "harvest/GisExport.h"

#include "platform/AppError.h"

namespace kestrine {

__attribute__((weak)) QString GisExportReport::summary() const
{
    return QStringLiteral("%1 towns written, %2 lines skipped.").arg(townsWritten).arg(linesSkipped);
}

__attribute__((weak)) GisExportReport ExportCountryFiles(const QString&, const QString&, const QString& outputFile)
{
    throw AppError(
        32001, QStringLiteral("GisExport"),
        QStringLiteral("the export to %1 is not available in this build of Kestrine; build it with the GIS export.")
            .arg(outputFile));
}

__attribute__((weak)) QStringList GisExportFormats()
{
    return {QStringLiteral("GeoPackage (*.gpkg)"), QStringLiteral("GeoJSON (*.geojson)"),
            QStringLiteral("CSV (*.csv)"), QStringLiteral("KML (*.kml)"), QStringLiteral("FlatGeobuf (*.fgb)")};
}

} // namespace kestrine
