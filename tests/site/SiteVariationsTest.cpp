// The site's variations over HTTP: what a harvest reads on the page, and what
// the site still matches by.

#include "GazetteerLines.h"
#include "PageReader.h"
#include "site/Gazetteer.h"
#include "site/SiteServer.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

using namespace kestrine::site;
using kestrine::site::test::Line;
using kestrine::site::test::ReadPage;

namespace {

// The town cells of a result page, read through a real HTML parser.
std::vector<std::string> TownCells(httplib::Client& client, const std::string& search)
{
    const auto res = client.Get(httplib::append_query_params("/selecttown.asp", {{"Search", search}, {"CountryID", "MX"}}));
    if (!res || res->status != 200) {
        ADD_FAILURE() << "no result page for " << search;
        return {};
    }
    const auto tables = ReadPage(res->body).tables;
    std::vector<std::string> cells;
    for (std::size_t row = 1; tables.size() > 2 && row < tables[2].size(); ++row)
        cells.push_back(tables[2][row].front());
    return cells;
}

} // namespace

TEST(SiteVariations, PagesShowTheVariationAndMatchByTheRealName)
{
    const Gazetteer g = Gazetteer::Parse(Line("1", "San Pedro", "MX", "19", "", "100", "Pedro Garza") +
                                             Line("2", "Sanahcat", "MX", "31") + Line("3", "San Andrés", "MX", "07") +
                                             Line("4", "Ñuu Savi", "MX", "20"),
                                         PlaceNames{}, {}, SearchRules{Folding::None, RowOrder::CodePoint});
    SiteOptions options;
    options.display = {true, true, 100};
    kestrine::test::TestHttpServer server;
    MountSite(server.routes(), g, options);
    server.start();
    httplib::Client client("127.0.0.1", server.port());

    using Cells = std::vector<std::string>;
    struct Case {
        const char* search;
        Cells cells;
    };
    const Case cases[] = {
        {"san*", {"San\nAndrés", "San\nPedro (Pedro Garza)", "Sanahcat"}},
        {"san p*", {"San\nPedro (Pedro Garza)"}},
        {"sanp*", {}},    // not by the text a page reader joins
        {"pedro*", {}},   // not by the alias
        {"n*", {}},       // no folding: Ñ stays itself
        {"ñ*", {"Ñuu\nSavi"}},
        {"*", {"San\nAndrés", "San\nPedro (Pedro Garza)", "Sanahcat", "Ñuu\nSavi"}}, // code point order
    };
    for (const Case& c : cases)
        EXPECT_EQ(TownCells(client, c.search), c.cells) << c.search;
}
