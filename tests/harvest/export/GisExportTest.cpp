// Exports of a folder of country files, read back by GDAL and by the plain
// readers a user would reach for: SQLite, a JSON parser, a CSV reader.

#include "ExportFixture.h"

#include "harvest/files/FileTemplates.h"
#include "harvest/export/GisExport.h"
#include "platform/core/AppError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Exports the fixture's folder of country files and reads the result back with GDAL, SQLite, Qt's
// JSON parser and a small CSV reader. The read-back tests collect ReadTownPoint values and hand
// them to ExpectTowns, which compares them with the fixture's list regardless of order. exportTo()
// makes the usual export and checks its report on the way; tests that need other templates,
// formats, layers or a progress callback call ExportCountryFiles themselves. The remaining tests
// cover refused requests, the choice of a template for each file, and cancelling, and they also
// check what is left in the output folder.
const char* const kFields[] = {"country", "region", "town", "latitude", "longitude", "altitude"};

// Keeps the point apart from the latitude and longitude fields, because a format stores them
// separately and one can be wrong while the other is right.
struct ReadTownPoint {
    ExpectedTown town;
    double x = 0, y = 0; // the point's coordinates
};

// Orders by town name alone. That is enough to pair the two lists, since no two towns of the
// fixture share a name.
bool ByName(const ReadTownPoint& a, const ReadTownPoint& b)
{
    return a.town.town < b.town.town;
}

// Every town with its name intact and its numbers and point exact, in any order.
void ExpectTowns(std::vector<ReadTownPoint> read, std::vector<ExpectedTown> expected)
{
    // The loop below indexes both lists with one counter, so their sizes must agree first. A
    // failure here leaves this function only, not the test that called it.
    ASSERT_EQ(read.size(), expected.size());
    std::sort(read.begin(), read.end(), ByName);
    // Must sort by the same key as ByName, or the pairs compared below would not be the same town.
    // Both vectors are copies, so the fixture's own order is untouched.
    std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.town < b.town; });
    for (size_t i = 0; i < read.size(); ++i) {
        const ExpectedTown& r = read[i].town;
        const ExpectedTown& e = expected[i];
        SCOPED_TRACE(e.town.toStdString());
        EXPECT_EQ(r.country, e.country);
        EXPECT_EQ(r.region, e.region);
        EXPECT_EQ(r.town, e.town);
        // Compared for exact equality and not within a tolerance: a format that rounds
        // -43.123456789012 to fewer digits fails here.
        EXPECT_EQ(r.latitude, e.latitude);
        EXPECT_EQ(r.longitude, e.longitude);
        EXPECT_EQ(r.altitude, e.altitude);
        // x is the longitude and y the latitude; an export that swapped the axes would fail on
        // these two lines.
        EXPECT_EQ(read[i].x, e.longitude);
        EXPECT_EQ(read[i].y, e.latitude);
    }
}

// Adds to the fixture folder an export with the default template, where the file name's extension
// picks the format.
class GisExport : public ExportFolder {
protected:
    QString exportTo(const char* name)
    {
        const QString output = out.filePath(QString::fromUtf8(name));
        const GisExportReport report = ExportCountryFiles(folder.path(), kDefaultFormat, output);
        // The checks in here are EXPECT because the function returns a string, and fatal
        // assertions need void. A wrong report therefore still lets the caller read the file.
        EXPECT_EQ(report.townsWritten, qint64(towns.size()));
        EXPECT_EQ(report.linesSkipped, 1);
        EXPECT_EQ(report.problems, QStringList{path("FR.txt") + QStringLiteral(":3: does not fit the template")});
        return output;
    }
};

// The parameter is the file extension, which also decides how the test opens the file and which
// extra checks apply.
class EachFormat : public GisExport, public ::testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(EachFormat, ReadsBackThroughGdal)
{
    const QString name = QStringLiteral("towns.") + QString::fromLatin1(GetParam());
    WriteBytes(out.filePath(name), "an older export"); // replaced, not refused
    const QString output = exportTo(name.toUtf8().constData());
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // show up.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name}); // no temporary file left

    GDALAllRegister();
    // A CSV file has no geometry of its own. These open options make GDAL build the points from
    // the two columns, so that x and y can be checked as for the other formats.
    const char* csvPoints[] = {"X_POSSIBLE_NAMES=longitude", "Y_POSSIBLE_NAMES=latitude", nullptr};
    GDALDataset* dataset = GDALDataset::Open(output.toUtf8().constData(), GDAL_OF_VECTOR, nullptr,
                                             std::strcmp(GetParam(), "csv") == 0 ? csvPoints : nullptr);
    ASSERT_NE(dataset, nullptr) << CPLGetLastErrorMsg();
    OGRLayer* layer = dataset->GetLayer(0);
    OGRFeatureDefn* definition = layer->GetLayerDefn();
    QStringList fieldNames;
    for (int i = 0; i < definition->GetFieldCount(); ++i)
        fieldNames << QString::fromUtf8(definition->GetFieldDefn(i)->GetNameRef());
    // The spatial reference is checked for gpkg, geojson and fgb, but neither for CSV nor for KML.
    if (std::strcmp(GetParam(), "kml") == 0) {
        // KML keeps fields of its own (the placemark's name ...) before ours.
        fieldNames = fieldNames.mid(fieldNames.indexOf(QStringLiteral("country")));
    } else if (std::strcmp(GetParam(), "csv") != 0) {
        ASSERT_NE(layer->GetSpatialRef(), nullptr);
        // 4326 is the EPSG code of WGS 84, the system of plain latitude and longitude in degrees.
        EXPECT_STREQ(layer->GetSpatialRef()->GetAuthorityCode(nullptr), "4326");
    }
    EXPECT_EQ(fieldNames, (QStringList{"country", "region", "town", "latitude", "longitude", "altitude"}));

    std::vector<ReadTownPoint> read;
    // The loop hands out features it owns and frees, so the values are copied into t before the
    // next turn.
    for (auto& feature : *layer) {
        ReadTownPoint t;
        // An unset field reads as an empty string, which equals the null QString the fixture has
        // as the region of Saint-Étienne.
        auto text = [&](const char* field) { return QString::fromUtf8(feature->GetFieldAsString(field)); };
        t.town = {text("country"), text("region"), text("town"), feature->GetFieldAsDouble("latitude"),
                  feature->GetFieldAsDouble("longitude"), feature->GetFieldAsDouble("altitude")};
        const OGRGeometry* geometry = feature->GetGeometryRef();
        // wkbFlatten drops the marks for height and measure, so a point with a third coordinate
        // counts as a point too.
        EXPECT_TRUE(geometry && wkbFlatten(geometry->getGeometryType()) == wkbPoint);
        // Asked again because EXPECT does not stop the test, and toPoint() on a missing geometry
        // or another type must not be reached.
        if (geometry && wkbFlatten(geometry->getGeometryType()) == wkbPoint) {
            t.x = geometry->toPoint()->getX();
            t.y = geometry->toPoint()->getY();
        }
        read.push_back(t);
    }
    // The layer, its definition and its spatial reference belong to the dataset and are gone after
    // this. The comparison works on copies.
    GDALClose(dataset);
    ExpectTowns(read, towns);
}

// The last argument names the tests by format, as in Formats/EachFormat.ReadsBackThroughGdal/gpkg,
// where gtest would otherwise number them.
INSTANTIATE_TEST_SUITE_P(Formats, EachFormat, ::testing::Values("gpkg", "geojson", "csv", "kml", "fgb"),
                         [](const auto& info) { return std::string(info.param); });

// A format named by its GDAL name whatever the file is called, and the layer's
// name, as GDAL reads them back.
TEST_F(GisExport, FormatByGdalNameAndLayerByName)
{
    // The file names mislead on purpose: a given format wins over the extension, its case does not
    // matter ("gpkg"), and an empty one leaves the choice to the extension. Without a layer name a
    // GeoPackage gets "towns".
    const struct {
        const char* file;
        const char* format;
        const char* layer;  // asked for; empty: none
        const char* driver; // what GDAL reads the file as
        const char* read;   // the layer name it reads
    } cases[] = {
        {"a.dat", "GPKG", "places", "GPKG", "places"},
        {"b.dat", "gpkg", "", "GPKG", "towns"},
        {"c.json", "GeoJSON", "places", "GeoJSON", "places"},
        {"d.json", "GeoJSON", "", "GeoJSON", "d"}, // as before: no name in the file, GDAL takes the file's
        {"e.xml", "KML", "places", "KML", "places"},
        {"f.bin", "FlatGeobuf", "places", "FlatGeobuf", "places"},
        {"g.txt", "CSV", "", "CSV", "g"},
        {"h.gpkg", "", "places", "GPKG", "places"}, // the extension chooses, the layer is named
    };
    GDALAllRegister();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A new folder for each case, so that the listing below can be compared with exactly one
        // file name.
        QTemporaryDir dir;
        const QString output = dir.filePath(QString::fromLatin1(c.file));
        // The last two members are the template list and the progress callback; an empty callback
        // means the export runs without reporting.
        GisExportRequest request{folder.path(), output, {kDefaultFormat}, {}};
        request.format = QString::fromLatin1(c.format);
        request.layer = QString::fromLatin1(c.layer);
        EXPECT_EQ(ExportCountryFiles(request).townsWritten, qint64(towns.size()));
        // Directories are listed as well, to catch a format that writes a folder where a single
        // file was asked for.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QString::fromLatin1(c.file)}); // one file, no folder, no temporary file left

        // GDAL knows a CSV file by its extension, which g.txt lacks. The "CSV:" prefix makes it
        // use that driver anyway.
        const QByteArray open = (std::strcmp(c.driver, "CSV") == 0 ? "CSV:" : "") + output.toUtf8();
        GDALDataset* dataset = GDALDataset::Open(open.constData(), GDAL_OF_VECTOR);
        ASSERT_NE(dataset, nullptr) << CPLGetLastErrorMsg();
        EXPECT_TRUE(QString::fromLatin1(dataset->GetDriverName()).endsWith(QLatin1String(c.driver))) // KML: LIBKML reads it
            << dataset->GetDriverName();
        // Fatal, because the lines below use layer 0 without asking whether it exists.
        ASSERT_EQ(dataset->GetLayerCount(), 1);
        EXPECT_STREQ(dataset->GetLayer(0)->GetName(), c.read);
        EXPECT_EQ(dataset->GetLayer(0)->GetFeatureCount(), GIntBig(towns.size()));
        GDALClose(dataset);
    }
}

TEST_F(GisExport, AnUnknownFormatOrALayerNameForCsvIsRefusedWithWhatToDo)
{
    // The first case fails on the format's name. The other two reach CSV once through the
    // extension and once through the format, and both must refuse the layer name.
    const struct {
        const char* file;
        const char* format;
        const char* layer;
        const char* says;
    } cases[] = {
        {"a.gpkg", "Shapefile", "", "\"Shapefile\" is no export format. Name one of: GPKG, GeoJSON, CSV, KML, FlatGeobuf."},
        {"b.csv", "", "places", "A CSV file holds no layer name"},
        {"c.txt", "CSV", "places", "Leave the layer name out, or choose another format."},
    };
    for (const auto& c : cases) {
        GisExportRequest request{folder.path(), out.filePath(QString::fromLatin1(c.file)), {kDefaultFormat}, {}};
        request.format = QString::fromLatin1(c.format);
        request.layer = QString::fromLatin1(c.layer);
        try {
            ExportCountryFiles(request);
            // Reached only if the export did not throw. Without this line a request that is
            // wrongly accepted would pass unnoticed.
            ADD_FAILURE() << "no error for " << c.file;
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.says))) << e.description().toStdString();
        }
        // The cases share this folder, so a file left by one refusal fails that case and the ones
        // after it.
        EXPECT_TRUE(QDir(out.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// GeoPackage: plain SQL on the towns table; the point from the geometry blob
// (GeoPackage header, then a WKB point).
TEST_F(GisExport, GeoPackageReadsInSqlite)
{
    const QString output = exportTo("towns.gpkg");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(output.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* srs = nullptr;
    // gpkg_geometry_columns is the GeoPackage table that ties a feature table to its spatial
    // reference. The query also shows that the layer is called towns when no name was given.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT srs_id FROM gpkg_geometry_columns WHERE table_name = 'towns'", -1, &srs,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(srs), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(srs, 0), 4326);
    sqlite3_finalize(srs);

    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT country, region, town, latitude, longitude, altitude, geom FROM towns",
                                 -1, &rows, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    std::vector<ReadTownPoint> read;
    // The loop ends on an error just as it does after the last row. Rows lost that way show up as
    // a wrong count in ExpectTowns.
    while (sqlite3_step(rows) == SQLITE_ROW) {
        ReadTownPoint t;
        // SQLite's pointer is valid only until the next step, so the text is copied into a
        // QString. A NULL column gives a null pointer and with it an empty string.
        auto text = [&](int column) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, column)));
        };
        t.town = {text(0), text(1), text(2), sqlite3_column_double(rows, 3), sqlite3_column_double(rows, 4),
                  sqlite3_column_double(rows, 5)};
        const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(rows, 6));
        const int size = sqlite3_column_bytes(rows, 6);
        // The header starts with the letters GP, then a version byte, a flags byte and four bytes
        // of spatial reference id: eight bytes before the optional envelope.
        EXPECT_TRUE(size >= 8 && blob[0] == 'G' && blob[1] == 'P');
        // Bytes taken by the bounding box, by the indicator in the flags: none, four doubles for x
        // and y, six with height or measure, eight with both.
        static const int kEnvelopeBytes[] = {0, 32, 48, 48, 64};
        // Bits 1 to 3 of the flags hold the envelope indicator. Flags of 1 give indicator 0, so
        // the point starts at byte 8 and the blob has 29 bytes; flags of 3 give indicator 1, so it
        // starts at 40 and the blob has 61.
        const int wkb = 8 + kEnvelopeBytes[(blob[3] >> 1) & 7];
        // The 21 bytes are 1 + 4 + 8 + 8. The check is fatal because the copies below read up to
        // the end of that range.
        ASSERT_EQ(size, wkb + 21); // byte order, type, x, y
        EXPECT_EQ(blob[wkb], 1);   // little endian, as on this machine
        std::uint32_t type = 0;
        // Copied and not read through a cast pointer, since the value sits at an odd offset that
        // need not be aligned for its type.
        std::memcpy(&type, blob + wkb + 1, 4);
        EXPECT_EQ(type, 1u); // point
        // After the byte order (1) and the type (4) x starts at offset 5, and y follows eight
        // bytes later at 13.
        std::memcpy(&t.x, blob + wkb + 5, 8);
        std::memcpy(&t.y, blob + wkb + 13, 8);
        read.push_back(t);
    }
    // Statements go before the connection: sqlite3_close refuses to close while one is still open.
    sqlite3_finalize(rows);
    sqlite3_close(db);
    ExpectTowns(read, towns);
}

TEST_F(GisExport, GeoJsonReadsAsJson)
{
    QFile file(exportTo("towns.geojson"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(document[QStringLiteral("type")].toString(), QStringLiteral("FeatureCollection"));
    std::vector<ReadTownPoint> read;
    for (const QJsonValue feature : document[QStringLiteral("features")].toArray()) {
        const QJsonObject p = feature[QStringLiteral("properties")].toObject();
        // Six properties and no more. Together with the reads by name below this shows that none
        // is missing and none was added.
        EXPECT_EQ(p.keys().size(), 6);
        const QJsonArray point = feature[QStringLiteral("geometry")][QStringLiteral("coordinates")].toArray();
        EXPECT_EQ(feature[QStringLiteral("geometry")][QStringLiteral("type")].toString(), QStringLiteral("Point"));
        // Two coordinates, so the altitude is a property and not a third coordinate of the point.
        // The check also guards the two index reads below.
        ASSERT_EQ(point.size(), 2);
        read.push_back({{p[QStringLiteral("country")].toString(), p[QStringLiteral("region")].toString(),
                         p[QStringLiteral("town")].toString(), p[QStringLiteral("latitude")].toDouble(),
                         p[QStringLiteral("longitude")].toDouble(), p[QStringLiteral("altitude")].toDouble()},
                        point[0].toDouble(),
                        point[1].toDouble()});
    }
    ExpectTowns(read, towns);
}

namespace {

// RFC 4180: fields separated by commas, records by CR LF; a quoted field may
// hold commas, line breaks and doubled quotes.
std::vector<QStringList> ParseCsv(const QString& text, bool& wellFormed)
{
    // Each turn of the outer loop reads one field and the separator after it, so i stands at the
    // start of a field whenever the loop condition is tested. Most faults only clear wellFormed
    // and reading goes on, which leaves the records available to the caller.
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    wellFormed = true;
    qsizetype i = 0;
    while (i < text.size()) {
        // A quote opens a quoted field only as the field's first character; further in it counts
        // as a fault.
        if (text[i] == u'"') {
            for (++i;; ++i) {
                if (i >= text.size()) {
                    // The text ended inside the quotes, so there is no field to finish. The
                    // records completed so far are returned.
                    wellFormed = false;
                    return records;
                }
                if (text[i] == u'"') {
                    // Of two quotes in a row the first is stepped over and the second is added
                    // below, so ""Creek"" inside a quoted field becomes "Creek". A single quote
                    // ends the field.
                    if (i + 1 < text.size() && text[i + 1] == u'"')
                        ++i;
                    else
                        break;
                }
                field += text[i];
            }
            ++i; // the closing quote
        }
        // Reads an unquoted field up to its comma or CR. After a quoted field i already stands on
        // the separator, and the loop does nothing.
        for (; i < text.size() && text[i] != u',' && text[i] != u'\r'; ++i) {
            if (text[i] == u'"' || text[i] == u'\n')
                wellFormed = false; // a quote or bare line feed in an unquoted field
            field += text[i];
        }
        // Empty fields are kept as well: "FR,,Saint-Étienne" gives an empty second field, so later
        // columns keep their places.
        record << field;
        field.clear();
        if (i < text.size() && text[i] == u'\r') {
            if (i + 1 >= text.size() || text[i + 1] != u'\n')
                wellFormed = false;
            records.push_back(record);
            record.clear();
            i += 2;
        } else {
            // At the end of the text this steps past it, which ends the outer loop with the
            // unfinished record still in hand for the check below.
            ++i; // the comma
        }
    }
    if (!record.isEmpty())
        wellFormed = false; // the last record has no line end
    return records;
}

} // namespace

TEST_F(GisExport, CsvReadsAsRfc4180)
{
    QFile file(exportTo("towns.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    bool wellFormed = false;
    const std::vector<QStringList> records = ParseCsv(QString::fromUtf8(file.readAll()), wellFormed);
    EXPECT_TRUE(wellFormed);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0], (QStringList{"country", "region", "town", "latitude", "longitude", "altitude"}));
    std::vector<ReadTownPoint> read;
    // Starts at 1, since record 0 is the header.
    for (size_t r = 1; r < records.size(); ++r) {
        const QStringList& f = records[r];
        // Fatal, as the lines below index all six fields. The message joins them with bars to show
        // where a record was split.
        ASSERT_EQ(f.size(), 6) << f.join(u'|').toStdString();
        bool ok[3] = {};
        const double latitude = f[3].toDouble(&ok[0]), longitude = f[4].toDouble(&ok[1]),
                     altitude = f[5].toDouble(&ok[2]);
        EXPECT_TRUE(ok[0] && ok[1] && ok[2]) << f.join(u'|').toStdString();
        // The point is made from the columns themselves, so for CSV the x and y checks in
        // ExpectTowns repeat those of the two fields.
        read.push_back({{f[0], f[1], f[2], latitude, longitude, altitude}, longitude, latitude});
    }
    ExpectTowns(read, towns);
}

// A town over two lines, no %Country%: the code comes from the file name and a
// problem names the town's first line.
TEST_F(GisExport, TemplateOverTwoLinesWithoutCountry)
{
    WriteBytes(path("DE.txt"), "M\xc3\xbcnchen\r\n48.137;11.575\r\nBroken\r\nnot;numbers\r\nHof\r\n50.3;11.9\r\n");
    // FR.txt and JP.txt are in the one-line default format, so they are taken away to leave DE.txt
    // as the sole input.
    QFile::remove(path("FR.txt"));
    QFile::remove(path("JP.txt"));
    const QString output = out.filePath(QStringLiteral("towns.csv"));
    const GisExportReport report =
        ExportCountryFiles(folder.path(), QStringLiteral("%County%\r\n%Latitude%;%Longitude%"), output);
    // One entry for the whole pair, not one for each of its lines.
    EXPECT_EQ(report.problems, QStringList{path("DE.txt") + QStringLiteral(":3: does not fit the template")});
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Region and altitude have no place in the template and come out as empty fields, so that an
    // unknown altitude is not mistaken for sea level.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("country,region,town,latitude,longitude,altitude\r\n"
                                                                "DE,,München,48.137,11.575,\r\n"
                                                                "DE,,Hof,50.3,11.9,\r\n"));
}

TEST_F(GisExport, UnusableInputOrOutputSaysWhatToDo)
{
    QTemporaryDir empty;
    // Each case has one thing wrong: the folder, its content, the extension, the template or the
    // place to write to.
    const struct {
        QString folder, lineTemplate, output;
        const char* says;
    } cases[] = {
        {path("missing"), kDefaultFormat, out.filePath("t.gpkg"), "does not exist"},
        {empty.path(), kDefaultFormat, out.filePath("t.gpkg"), "holds no country file"},
        {folder.path(), kDefaultFormat, out.filePath("t.shp"), "End the file name with one of: GeoPackage (*.gpkg)"},
        {folder.path(), QStringLiteral("%County%"), out.filePath("t.gpkg"), "needs both %Latitude% and %Longitude%"},
        {folder.path(), kDefaultFormat, out.filePath("no/such/folder/t.geojson"), "Cannot create the export file"},
    };
    for (const auto& c : cases) {
        try {
            ExportCountryFiles(c.folder, c.lineTemplate, c.output);
            ADD_FAILURE() << "no error for " << c.says;
        } catch (const AppError& error) {
            EXPECT_TRUE(error.description().contains(QString::fromUtf8(c.says))) << error.description().toStdString();
        }
    }
    // Checked once after all the cases: none of the refusals may leave a file behind.
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

// Each file is read with the template its harvest recorded; a file without a
// record with the fallback or preset that fits it, and the report names it.
TEST_F(GisExport, EachFileIsReadWithItsOwnTemplate)
{
    QTemporaryDir mixed;
    const TownRecord li{QStringLiteral("LI"), {}, QStringLiteral("Vaduz"), QStringLiteral("Vaduz"), 47.14, 9.52, 455};
    const TownRecord at{QStringLiteral("AT"), {}, QStringLiteral("Tirol"), QStringLiteral("Innsbruck"), 47.26, 11.39, 574};
    const TownRecord ch{QStringLiteral("CH"), {}, QStringLiteral("Bern"), QStringLiteral("Bern"), 46.95, 7.45, 540};
    // Brackets, spaces and the final m are literal text around the values, a layout made up for
    // this test. AT.txt can be read because the record below names it.
    const QString own = QStringLiteral("%County% (%Region%) %Latitude% %Longitude% %Altitude%m");
    WriteBytes(mixed.filePath("LI.txt"), FormOutputLine(kCsvFormat, li, u'.').toUtf8() + "\r\n");
    WriteBytes(mixed.filePath("AT.txt"), FormOutputLine(own, at, u'.').toUtf8() + "\r\n");
    // CH.txt gets no record. The fallback passed below is the default format, while the line is
    // written with tabs, so the export has to find the fitting preset itself.
    WriteBytes(mixed.filePath("CH.txt"), FormOutputLine(kTabFormat, ch, u'.').toUtf8() + "\r\n");
    RecordCommittedTemplate(mixed.path(), QStringLiteral("LI"), kCsvFormat);
    RecordCommittedTemplate(mixed.path(), QStringLiteral("AT"), own);

    const QString output = out.filePath(QStringLiteral("towns.csv"));
    const GisExportReport report = ExportCountryFiles(mixed.path(), kDefaultFormat, output);
    EXPECT_EQ(report.townsWritten, 3);
    EXPECT_EQ(report.linesSkipped, 0) << report.problems.join(u'\n').toStdString();
    // LI and AT are absent because their templates were recorded. The entry gives the path with
    // native separators and the template that was chosen.
    EXPECT_EQ(report.filesWithoutRecord, QStringList{QDir::toNativeSeparators(mixed.filePath("CH.txt")) + ": " + kTabFormat});
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The rows follow the file names AT, CH, LI and not the order in which the files were written
    // above.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("country,region,town,latitude,longitude,altitude\r\n"
                                                                "AT,Tirol,Innsbruck,47.26,11.39,574\r\n"
                                                                "CH,Bern,Bern,46.95,7.45,540\r\n"
                                                                "LI,Vaduz,Vaduz,47.14,9.52,455\r\n"));
}

// Progress reaches the end; a progress that answers false writes nothing and
// leaves an earlier file as it was.
TEST_F(GisExport, ProgressAndCancel)
{
    const QString output = out.filePath(QStringLiteral("towns.gpkg"));
    WriteBytes(output, "an earlier export");
    // Starting at -1 lets a first report of 0 pass the check that progress does not go backwards.
    qint64 last = -1, total = 0;
    // The callback's answer decides whether the export goes on, and false at the first report
    // cancels it. It captures last and total by reference, so both can be read after the export.
    GisExportRequest request{folder.path(), output, {kDefaultFormat}, [&](qint64 done, qint64 all) {
                                 EXPECT_GE(done, last);
                                 last = done;
                                 total = all;
                                 return false;
                             }};
    // Cancelling is an outcome in the report and not an AppError, so there is nothing to catch
    // here.
    const GisExportReport cancelled = ExportCountryFiles(request);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.summary().contains(QStringLiteral("cancelled")));
    // The name alone does not show that the file is unchanged, so its bytes are compared as well.
    // Hidden files are listed to catch a temporary one.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"towns.gpkg"});
    QFile earlier(output);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("an earlier export"));

    // The same request runs again with just the callback replaced, so the different result comes
    // from the answer true.
    request.progress = [&](qint64 done, qint64 all) {
        last = done;
        total = all;
        return true;
    };
    const GisExportReport done = ExportCountryFiles(request);
    EXPECT_FALSE(done.cancelled);
    EXPECT_EQ(done.townsWritten, qint64(towns.size()));
    // Without this a run that reported 0 of 0 would satisfy the comparison of last with total
    // below.
    EXPECT_GT(total, 0);
    EXPECT_EQ(last, total);
}
