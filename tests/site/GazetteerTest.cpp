#include "site/Gazetteer.h"
#include "site/NameFolding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrine::site;

namespace {

// One GeoNames line with the columns the site reads; the rest left empty.
std::string Line(const std::string& id, const std::string& name, const std::string& country,
                 const std::string& admin1, const std::string& elevation = "",
                 const std::string& terrain = "100")
{
    return id + "\t" + name + "\t" + name + "\t\t47.1\t9.5\tP\tPPL\t" + country + "\t\t" + admin1 +
           "\t\t\t\t0\t" + elevation + "\t" + terrain + "\tEurope/Vaduz\t2012-01-01\n";
}

PlaceNames Names()
{
    PlaceNames names;
    names.countries = {{"LI", "Liechtenstein"}, {"DE", "Germany"}};
    names.regions = {{"LI-07", "Schaan"}};
    return names;
}

std::vector<std::string> TownNames(const SearchResult& result)
{
    std::vector<std::string> names;
    for (const Town* t : result.towns)
        names.emplace_back(t->name);
    return names;
}

} // namespace

TEST(NameFolding, DropsAccentsAndCaseAndSpellsOutLoneLetters)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Schaan", "schaan"},           {"München", "munchen"},          {"ÅLAND", "aland"},
        {"Þorlákshöfn", "thorlakshofn"}, {"Sauðárkrókur", "saudarkrokur"}, {"Süßen", "sussen"},
        {"Łódź", "lodz"},               {"Ærøskøbing", "aeroskobing"},   {"서울", "서울"},
    };
    for (const auto& [name, folded] : cases)
        EXPECT_EQ(FoldName(name), folded) << name;
}

TEST(Gazetteer, ReadsRegionAltitudeAndSkipsBrokenLines)
{
    const std::string text = Line("1", "Schaan", "LI", "07", "", "453") + // region from the ISO table
                             Line("2", "Vaduz", "LI", "11", "455", "465") + // no ISO entry: the code
                             Line("3", "Grand", "LI", "", "", "-9999") +    // no region, no height
                             "4\tBroken\tline\n";
    const Gazetteer g = Gazetteer::Parse(text, Names());

    EXPECT_EQ(g.SkippedLines(), 1u);
    const SearchResult all = g.Search("LI", "*", 10);
    ASSERT_EQ(TownNames(all), (std::vector<std::string>{"Grand", "Schaan", "Vaduz"}));
    EXPECT_EQ(all.towns[0]->region, "");
    EXPECT_EQ(all.towns[0]->altitude, "");
    EXPECT_EQ(all.towns[1]->region, "Schaan");
    EXPECT_EQ(all.towns[1]->altitude, "453");
    EXPECT_EQ(all.towns[2]->region, "11");
    EXPECT_EQ(all.towns[2]->altitude, "455");
}

TEST(Gazetteer, CutsOffOnlyWhenMoreThanTheLimitMatch)
{
    std::string text;
    for (int i = 1; i <= 4; ++i)
        text += Line(std::to_string(10 - i), "Sand", "DE", "01"); // same name: ordered by id
    text += Line("20", "Salz", "DE", "01") + Line("21", "Berg", "DE", "01") + Line("22", "Sand", "LI", "01");
    const Gazetteer g = Gazetteer::Parse(text, Names());

    const SearchResult exact = g.Search("DE", "sand*", 4);
    EXPECT_FALSE(exact.cutOff);
    ASSERT_EQ(exact.towns.size(), 4u);
    EXPECT_EQ(exact.towns.front()->geonameId, 6u);
    EXPECT_EQ(exact.towns.back()->geonameId, 9u);

    const SearchResult cut = g.Search("DE", "SA*", 4);
    EXPECT_TRUE(cut.cutOff);
    EXPECT_EQ(TownNames(cut), (std::vector<std::string>{"Salz", "Sand", "Sand", "Sand"}));

    EXPECT_TRUE(g.Search("DE", "x*", 4).towns.empty());
    EXPECT_TRUE(g.Search("FR", "s*", 4).towns.empty());
}
