// The refresh against the bundled local site, and the shipped country file
// against what a refresh over the full gazetteer writes.

#include "countries/CountryFile.h"
#include "TransferWait.h"
#include "countries/WorldIndex.h"
#include "platform/HttpTransfer.h"
#include "site/Gazetteer.h"
#include "site/PlaceNames.h"
#include "site/SitePages.h"
#include "site/SiteServer.h"
#include "support/TestHttpServer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CountryPrinting.h"

using namespace kestrine;

namespace {

// A file that cannot be opened yields a marker holding its path, so a comparison fails naming the
// file, and two different files that are both missing still compare unequal.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable: ") + path.toUtf8() + '>';
}

TEST(LocalSiteRefresh, FetchesTheExtractsCountries)
{
    const site::Gazetteer gazetteer =
        site::Gazetteer::LoadFile(KESTRINE_TEST_DATA_DIR "/towns-extract.txt", site::LoadPlaceNames());
    test::TestHttpServer server;
    // The routes are mounted before the server starts, so the first request already finds them.
    site::MountSite(server.routes(), gazetteer, {});
    server.start();

    QTemporaryDir dir;
    const QString file = dir.filePath("Countries.txt");
    HttpTransfer transfer;
    CountryListModel list;
    CountryNameMap names;
    // The base address is given a closing slash here, while the tests on served pages pass it
    // without one, so both forms get fetched.
    const RefreshResult result =
        test::RefreshAndWait(transfer, QString::fromStdString(server.baseUrl()) + "/", file, list, names);

    ASSERT_EQ(result.outcome, RefreshResult::Outcome::Replaced) << result.message.toStdString();
    // Page order is kept: the name starting with U+00C5 stands before "Cayman Islands", which a
    // plain sort by character code would put the other way round.
    const CountryEntryList expected{{"AX", QString::fromUtf8("\xC3\x85land Islands")},
                                    {"KY", "Cayman Islands"},
                                    {"DE", "Germany"},
                                    {"IS", "Iceland"},
                                    {"LI", "Liechtenstein"}};
    EXPECT_EQ(list.entries(), expected);
    // Reading the file back must give the same entries as the list in memory.
    EXPECT_EQ(ReadCountryFile(file).contents.items, expected);
}

TEST(ShippedCountryFile, IsWhatARefreshOverTheFullGazetteerWrites)
{
    const QString full = QStringLiteral(KESTRINE_SOURCE_DIR "/data/cities1000.txt");
    if (!QFileInfo::exists(full))
        GTEST_SKIP() << "the full gazetteer is not installed (scripts/install-deps)";
    const site::Gazetteer gazetteer = site::Gazetteer::LoadFile(full.toStdString(), site::LoadPlaceNames());
    // No server takes part: the page text goes straight from the site code to the link search.
    const CountryEntryList countries =
        CountriesFromIndexPage(QString::fromStdString(site::CountryIndexPage(gazetteer)));

    QTemporaryDir dir;
    ASSERT_EQ(WriteCountryFile(dir.filePath("Countries.txt"), countries), std::nullopt);
    // The comparison is by bytes, so order, line ends and encoding count as well as the names.
    EXPECT_EQ(ReadAll(dir.filePath("Countries.txt")), ReadAll(KESTRINE_SOURCE_DIR "/tools/Countries.txt"));
    // And the build puts it beside the programs.
    EXPECT_EQ(ReadAll(KESTRINE_BINARY_DIR "/bin/Countries.txt"), ReadAll(KESTRINE_SOURCE_DIR "/tools/Countries.txt"));
}

} // namespace
