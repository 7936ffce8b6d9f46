// The site end to end over HTTP, with the extract in tests/data (see its README).

#include "PageReader.h"
#include "site/CountryFileWriter.h"
#include "site/Gazetteer.h"
#include "site/SiteServer.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

using namespace kestrine::site;
using kestrine::site::test::PageFacts;
using kestrine::site::test::ReadPage;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Shares one loaded gazetteer between the tests and gives each test a server and client of its
// own. A test calls StartSite first, as client_ is null until then; Get, Search and TownRows build
// on it. The gazetteer is released after the last test, when no server uses it any more.
class SiteTest : public ::testing::Test {
protected:
    // Runs once for the suite, so the extract is not parsed again for each test.
    static void SetUpTestSuite()
    {
        gazetteer_ = std::make_unique<Gazetteer>(
            Gazetteer::LoadFile(KESTRINE_TEST_DATA_DIR "/towns-extract.txt", LoadPlaceNames()));
    }
    static void TearDownTestSuite() { gazetteer_.reset(); }

    void StartSite(FormMethod method)
    {
        // The routes are mounted before the server starts, so the first request already finds
        // them.
        MountSite(server_.routes(), *gazetteer_, SiteOptions{.formMethod = method, .delay = {}, .formOnResults = false, .display = {}, .breakage = {}});
        server_.start();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_.port());
    }

    std::string Get(const std::string& path)
    {
        // A missing answer or a wrong status marks the test as failed but does not stop it.
        // Without an answer the caller gets an empty page, so callers must cope with one.
        const auto res = client_->Get(path.c_str());
        if (!res)
            ADD_FAILURE() << "no answer for " << path;
        else
            EXPECT_EQ(res->status, 200) << path;
        return res ? res->body : std::string();
    }

    // Loads the country's search page, then sends its first form the way it says.
    std::string Search(const std::string& country, const std::string& text)
    {
        // Method and action are taken from the page served, so the search follows whatever form
        // the site offers. The field names and values, however, are set here and not read from the
        // form.
        const PageFacts form = ReadPage(Get("/selecttown.asp?CountryID=" + country + "&loc=Unspecified"));
        const httplib::Params fields = {{"Search", text}, {"CountryID", country}, {"cmdFind", "Find"}};
        const std::string path = "/" + form.firstFormAction;
        // Anything but "post", a missing method included, is sent as GET, which is also what HTML
        // does by default.
        if (form.firstFormMethod == "post") {
            const auto res = client_->Post(path.c_str(), fields);
            EXPECT_TRUE(res && res->status == 200);
            return res ? res->body : std::string();
        }
        // The fields are encoded on the way into the query, which a search text such as "Süderl*"
        // needs.
        return Get(httplib::append_query_params(path.c_str(), fields));
    }

    // The result rows after the header row of the page's third table.
    static Rows TownRows(const std::string& page)
    {
        PageFacts facts = ReadPage(page);
        // Guards the index 2 below. A search without matches still has its header row, so an empty
        // result there differs from a page without the table, which fails here.
        if (facts.tables.size() < 3 || facts.tables[2].empty()) {
            ADD_FAILURE() << "no result table with a header row";
            return {};
        }
        Rows rows = facts.tables[2];
        EXPECT_EQ(rows.front().front(), "Town");
        rows.erase(rows.begin());
        return rows;
    }

    static std::unique_ptr<Gazetteer> gazetteer_;
    kestrine::test::TestHttpServer server_;
    std::unique_ptr<httplib::Client> client_;
};

std::unique_ptr<Gazetteer> SiteTest::gazetteer_;

constexpr const char* kNotice = "cut-off after 200 towns";

} // namespace

TEST_F(SiteTest, IndexLinksEveryCountryOnceInNameOrder)
{
    StartSite(FormMethod::Get);
    const auto links = CountryLinks(Get("/countries.aspx"));
    // The order is by name with Å sorted as A. By country code DE would come before KY, and by
    // code point Åland would be last.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"AX", "Åland Islands"}, {"KY", "Cayman Islands"}, {"DE", "Germany"},
        {"IS", "Iceland"},       {"LI", "Liechtenstein"},
    };
    EXPECT_EQ(links, expected);
}

TEST_F(SiteTest, SearchPageHasTheFieldsAndTheButtonAtIndexTwo)
{
    StartSite(FormMethod::Get);
    // Uses the client directly, because Get hands back only the body and the headers are checked
    // here.
    const auto res = client_->Get("/selecttown.asp?CountryID=LI&loc=Unspecified");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(res->get_header_value("Set-Cookie").find("ASPSESSIONID"), std::string::npos);
    const PageFacts facts = ReadPage(res->body);
    // ASSERT, since the next lines index three controls. Their order is part of the check: a
    // control added ahead of the button would move it away from index 2.
    ASSERT_GE(facts.firstFormControls.size(), 3u);
    EXPECT_EQ(facts.firstFormControls[0].name, "Search");
    EXPECT_EQ(facts.firstFormControls[1].name, "CountryID");
    EXPECT_EQ(facts.firstFormControls[2].type, "submit");
}

TEST_F(SiteTest, AnswersUncompressedWhateverTheClientAccepts)
{
    StartSite(FormMethod::Get);
    const auto res = client_->Get("/selecttown.asp?Search=s*&CountryID=DE", {{"Accept-Encoding", "br, gzip, deflate"}});
    ASSERT_TRUE(res);
    EXPECT_FALSE(res->has_header("Content-Encoding"));
    // rfind with position 0 can match at the start of the body only, so this asks whether the page
    // begins with the doctype, as readable text.
    EXPECT_EQ(res->body.rfind("<!DOCTYPE html>", 0), 0u);
}

TEST_F(SiteTest, ResultRowsAndCutOff)
{
    StartSite(FormMethod::Get);
    struct Case {
        const char* country;
        const char* search;
        std::size_t rows;
        bool notice;
    };
    // Both broad German searches stop at 200 rows and show the notice. The 11 towns of LI fit and
    // must not show it, and "q*" finds nothing yet still gives a table with its header.
    for (const Case& c : {Case{"DE", "s*", 200, true}, Case{"DE", "sch*", 200, true},
                          Case{"LI", "*", 11, false}, Case{"DE", "q*", 0, false}}) {
        const std::string page = Search(c.country, c.search);
        EXPECT_EQ(TownRows(page).size(), c.rows) << c.country << " " << c.search;
        EXPECT_EQ(page.find(kNotice) != std::string::npos, c.notice) << c.country << " " << c.search;
    }
}

TEST_F(SiteTest, TownWithoutRegionIsAFiveCellRow)
{
    StartSite(FormMethod::Get);
    // A town without a region has no region cell at all, not an empty one, so its later cells move
    // one to the left: the latitude is at index 1 for Grand Cayman and at index 2 for George Town.
    // The "00" is a region code shown as it is.
    const Rows expected = {
        {"George Town", "00", "19.28692", "-81.36706", "10", "America/Cayman"},
        {"Grand Cayman", "19.33479", "-81.2487", "5", "America/Cayman"},
    };
    EXPECT_EQ(TownRows(Search("KY", "g*")), expected);
}

TEST_F(SiteTest, RegionCellsNameTheGazetteersAdmin1RegionOrKeepItsCode)
{
    StartSite(FormMethod::Get);
    // The region cell of the one town a search finds.
    const auto regionOf = [this](const std::string& country, const std::string& search) {
        const Rows rows = TownRows(Search(country, search));
        // Six cells mean that the region cell is there. In other cases the text returned matches
        // no expected region, so the failure message shows what went wrong.
        return rows.size() == 1 && rows[0].size() == 6 ? rows[0][1] : "<not one row with a region>";
    };
    EXPECT_EQ(regionOf("DE", "suderlu*"), "Schleswig-Holstein"); // DE.10: ISO 3166-2 has DE-SH, no DE-10
    EXPECT_EQ(regionOf("IS", "thorl*"), "South");                // IS.42
    EXPECT_EQ(regionOf("LI", "schaan*"), "Schaan");              // LI.07
    EXPECT_EQ(regionOf("AX", "vardo*"), "941");                  // AX.941 is not in the list
}

TEST_F(SiteTest, PostFormGivesTheSameRowsAsGet)
{
    const Rows expected = {
        {"Schaan", "Schaan", "47.16498", "9.50867", "453", "Europe/Vaduz"},
        {"Schellenberg", "Schellenberg", "47.23123", "9.54678", "631", "Europe/Vaduz"},
    };
    StartSite(FormMethod::Post);
    // Confirms that the form really says post. Search follows the form, so otherwise it could go
    // out as GET and the comparison would say nothing about POST.
    EXPECT_EQ(ReadPage(Get("/selecttown.asp?CountryID=LI&loc=Unspecified")).firstFormMethod, "post");
    EXPECT_EQ(TownRows(Search("LI", "sch*")), expected);
    // The address with the query is still answered while the form uses POST, and without the
    // cmdFind field.
    EXPECT_EQ(TownRows(Get("/selecttown.asp?Search=sch*&CountryID=LI")), expected);
}

TEST_F(SiteTest, MatchIgnoresCaseAndAccents)
{
    StartSite(FormMethod::Get);
    struct Case {
        const char* country;
        const char* search;
        const char* firstTown;
    };
    // Folding applies to both sides: "thorl*" and "ÞORL*" both become "thorl" and meet
    // "thorlakshofn". The name in the row is the original spelling, not the folded one.
    for (const Case& c : {Case{"IS", "thorl*", "Þorlákshöfn"}, Case{"IS", "ÞORL*", "Þorlákshöfn"},
                          Case{"AX", "vardo*", "Vårdö"}, Case{"DE", "Süderl*", "Süderlügum"},
                          Case{"DE", "suderl*", "Süderlügum"}}) {
        const Rows rows = TownRows(Search(c.country, c.search));
        // ASSERT, because rows[0] is read next and an empty result would have no such row.
        ASSERT_EQ(rows.size(), 1u) << c.search;
        EXPECT_EQ(rows[0][0], c.firstTown) << c.search;
    }
}
