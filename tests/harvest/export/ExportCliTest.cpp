// kestrine-export: problems on standard error, the summary, the exit status.

#include "ExportFixture.h"

#include "harvest/files/FileTemplates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Runs the export program as a child process and compares its exit status, its two output streams
// and the file it wrote with what the fixture's folder should give. A test passes its arguments to
// run(), which waits for the program and then fills output and errors, so those two are read after
// the call and hold the latest run. The statuses expected here are 0 for a full export, 3 for an
// export that skipped lines, 2 for arguments that cannot be used and 1 for an export that was
// refused.
class ExportCli : public ExportFolder {
protected:
    int run(const QStringList& arguments)
    {
        cli.setProgram(QStringLiteral(KESTRINE_EXPORT_PROGRAM));
        cli.setArguments(arguments);
        cli.start();
        // EXPECT and not ASSERT, because a fatal gtest assertion needs a function that returns
        // void. The wait gives up after 60 seconds.
        EXPECT_TRUE(cli.waitForFinished(60000));
        output = QString::fromUtf8(cli.readAllStandardOutput());
        errors = QString::fromUtf8(cli.readAllStandardError());
        return cli.exitCode();
    }
    QProcess cli;
    QString output, errors;
};

} // namespace

TEST_F(ExportCli, ReportsSkippedLinesByFileAndLine)
{
    const QString geojson = out.filePath(QStringLiteral("towns.geojson"));
    // Status 3 still comes with a written file: the misfit in FR.txt is reported, and the other
    // lines are exported.
    EXPECT_EQ(run({QStringLiteral("--output"), geojson, folder.path()}), 3);
    EXPECT_EQ(errors, path("FR.txt") + QStringLiteral(":3: does not fit the template\n"));
    // Six towns are two from DE.txt, three from FR.txt and one from JP.txt. Only the start is
    // compared, since the summary goes on after it.
    EXPECT_TRUE(output.startsWith(QStringLiteral("Exported 6 towns. Skipped 1 line that the template could not read")))
        << output.toStdString();
    EXPECT_TRUE(QFile::exists(geojson));
}

TEST_F(ExportCli, ReadsFilesOfTheGivenTemplate)
{
    QTemporaryDir csvFolder;
    // The quotes around Creek are not doubled and a comma stands inside the town's name, so this
    // line is no RFC 4180 CSV; the numbers have decimal commas.
    WriteBytes(csvFolder.filePath(QStringLiteral("NZ.txt")),
               QStringLiteral("\"NZ\",\"Wellington\",\"12 Mile, \"Creek\"\",\"-41,2864603\",\"174,776236\",\"-7\"\r\n")
                   .toUtf8());
    const QString csv = out.filePath(QStringLiteral("towns.csv"));
    EXPECT_EQ(run({QStringLiteral("--template"), kCsvFormat, QStringLiteral("--output"), csv, csvFolder.path()}), 0)
        << errors.toStdString();
    EXPECT_EQ(output, QStringLiteral("Exported 1 town.\n"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The export writes its own CSV whatever the input looked like: decimal points, and quotes
    // only around the town, whose inner quotes are now doubled.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("country,region,town,latitude,longitude,altitude\r\n"
                             "NZ,Wellington,\"12 Mile, \"\"Creek\"\"\",-41.2864603,174.776236,-7\r\n"));
}

TEST_F(ExportCli, ReadsEachFileWithItsRecordedTemplateWithoutBeingTold)
{
    QTemporaryDir csvFolder;
    const TownRecord nz{QStringLiteral("NZ"), {}, QStringLiteral("Wellington"), QStringLiteral("Lower Hutt"),
                        -41.2, 174.9, 12};
    // A template of the user's own that no preset reads, recorded by its harvest.
    const QString own = QStringLiteral("%County%;%Region%;%Latitude%;%Longitude%");
    WriteBytes(csvFolder.filePath(QStringLiteral("NZ.txt")), FormOutputLine(own, nz, u'.').toUtf8() + "\r\n");
    // No --template is passed below, so this record is what tells the program how to read NZ.txt.
    RecordCommittedTemplate(csvFolder.path(), QStringLiteral("NZ"), own);
    const QString csv = out.filePath(QStringLiteral("towns.csv"));
    EXPECT_EQ(run({QStringLiteral("--output"), csv, csvFolder.path()}), 0) << errors.toStdString();
    EXPECT_EQ(output, QStringLiteral("Exported 1 town.\n"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The template has no place for country or altitude. NZ is filled in all the same, while the
    // altitude 12 of the record never reached the file and stays empty, not 0.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("country,region,town,latitude,longitude,altitude\r\n"
                                                               "NZ,Wellington,Lower Hutt,-41.2,174.9,\r\n"));
}

TEST_F(ExportCli, FormatAndLayerAsGiven)
{
    const QString json = out.filePath(QStringLiteral("towns.json"));
    // The extension .json is not what picks the format here, -f does. Status 3 comes from the
    // fixture's misfit line.
    EXPECT_EQ(run({QStringLiteral("-f"), QStringLiteral("geojson"), QStringLiteral("--layer"), QStringLiteral("places"),
                   QStringLiteral("--output"), json, folder.path()}),
              3)
        << errors.toStdString();
    QFile file(json);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject collection = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(collection.value(QStringLiteral("type")).toString(), QStringLiteral("FeatureCollection"));
    EXPECT_EQ(collection.value(QStringLiteral("name")).toString(), QStringLiteral("places"));
    EXPECT_EQ(collection.value(QStringLiteral("features")).toArray().size(), qsizetype(towns.size()));
}

TEST_F(ExportCli, UsageAndExportErrors)
{
    // A bad --format or --layer value ends with 2, but an output name without a known extension,
    // or a layer name for CSV, ends with 1.
    const struct {
        QStringList arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {{folder.path()}, 2, "no output file"},
        {{QStringLiteral("--output"), out.filePath(QStringLiteral("t.gpkg"))}, 2, "exactly one folder"},
        {{QStringLiteral("--output"), out.filePath(QStringLiteral("t.xls")), folder.path()}, 1, "names no export format"},
        {{QStringLiteral("--format"), QStringLiteral("XLS"), QStringLiteral("--output"), out.filePath(QStringLiteral("t.gpkg")),
          folder.path()},
         2,
         "unknown format \"XLS\": name one of GPKG, GeoJSON, CSV, KML, FlatGeobuf."},
        {{QStringLiteral("--layer"), QStringLiteral(" "), QStringLiteral("--output"), out.filePath(QStringLiteral("t.gpkg")),
          folder.path()},
         2,
         "--layer wants a name"},
        {{QStringLiteral("--layer"), QStringLiteral("places"), QStringLiteral("--output"), out.filePath(QStringLiteral("t.csv")),
          folder.path()},
         1,
         "A CSV file holds no layer name"},
    };
    for (const auto& c : cases) {
        // The same QProcess is started again for each case, which works because run() waits for
        // the previous one to end.
        EXPECT_EQ(run(c.arguments), c.exitCode) << c.says;
        EXPECT_TRUE(errors.contains(QString::fromUtf8(c.says))) << errors.toStdString();
    }
}
