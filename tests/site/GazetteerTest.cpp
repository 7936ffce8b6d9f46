/*
 * Checks how place names are folded, how the region list is parsed, and how a gazetteer matches,
 * orders and cuts off towns. Most gazetteers here are small ones built from text: Line makes a
 * tab-separated row, Gazetteer::Parse reads the rows with the names and rules given, and Search
 * returns pointers to towns plus a cut-off flag. TownNames copies the names out for comparison.
 * One test loads the site's own region list instead, so its expected count depends on that list.
 */
#include "GazetteerLines.h"
#include "site/Gazetteer.h"
#include "site/NameFolding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrine::site;
using kestrine::site::test::Line;

namespace {

// Only LI.07 has a region name. Rows with other region codes, such as LI.11, therefore show what
// happens when the list has no entry.
PlaceNames Names()
{
    PlaceNames names;
    names.countries = {{"LI", "Liechtenstein"}, {"DE", "Germany"}};
    names.regions = {{"LI.07", "Schaan"}};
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

// Accented letters lose their mark, so ü gives "u" and not "ue", while letters without a
// decomposition are spelled out: Þ as "th", ß as "ss", æ as "ae". Hangul must come back unchanged,
// although Unicode decomposition would split its syllables into single letters.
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

// The three foldings build on each other. None lowers the case, Decomposition also drops marks
// that Unicode splits off, and Ours also replaces letters such as þ, ß, ł and ø that have no such
// split. Þorlákshöfn thus gives "þorlákshöfn", "þorlakshofn" and "thorlakshofn".
TEST(NameFolding, EachFoldingKeepsWhatItDoesNotFold)
{
    struct Case {
        const char* name;
        const char* ours;
        const char* decomposition;
        const char* none;
    };
    const Case cases[] = {
        {"Schaan", "schaan", "schaan", "schaan"},
        {"München", "munchen", "munchen", "münchen"},
        {"Mu\u0308nchen", "munchen", "munchen", "münchen"}, // typed decomposed: the same key
        {"ÅLAND", "aland", "aland", "åland"},
        {"Þorlákshöfn", "thorlakshofn", "þorlakshofn", "þorlákshöfn"},
        {"Süßen", "sussen", "sußen", "süßen"},
        {"Błaszki", "blaszki", "błaszki", "błaszki"},
        {"Kıbrıscık", "kibriscik", "kıbrıscık", "kıbrıscık"},
        {"Ølgod", "olgod", "ølgod", "ølgod"},
        {"Bœrsch", "boersch", "bœrsch", "bœrsch"},
        {"Đà Bắc", "da bac", "đa bac", "đà bắc"},
        {"Ra’s al Khaymah", "ra’s al khaymah", "ra’s al khaymah", "ra’s al khaymah"},
        {"서울", "서울", "서울", "서울"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldName(c.name, Folding::Ours), c.ours) << c.name;
        EXPECT_EQ(FoldName(c.name, Folding::Decomposition), c.decomposition) << c.name;
        EXPECT_EQ(FoldName(c.name, Folding::None), c.none) << c.name;
    }
}

// The search text is folded like the names, so under Ours "aß*" means "ass*" and also finds
// Assamstadt, while under Decomposition it finds Aßlar alone. Folded order compares the folded
// names: "assamstadt" comes before "asslar" because a is before l.
TEST(Gazetteer, MatchesAndOrdersByItsRules)
{
    const std::string text = Line("1", "Ahlen", "DE", "01") + Line("2", "Ägidienberg", "DE", "01") +
                             Line("3", "Aßlar", "DE", "01") + Line("4", "Assamstadt", "DE", "01") +
                             Line("5", "Zell", "DE", "01") + Line("6", "aachen", "DE", "01") +
                             Line("7", "Ølgod", "DE", "01") + Line("8", "Oberhof", "DE", "01");
    struct Case {
        SearchRules rules;
        const char* search;
        std::size_t limit;
        std::vector<std::string> towns;
        bool cutOff;
    };
    const SearchRules ours{Folding::Ours, RowOrder::Folded};
    const SearchRules decomposition{Folding::Decomposition, RowOrder::Folded};
    const SearchRules none{Folding::None, RowOrder::Folded};
    // Code point order compares the names as written: A (U+0041) comes before a (U+0061), then Ä
    // (U+00C4) and Ø (U+00D8). That puts aachen after Aßlar. Matching still uses the folding.
    const SearchRules codePoint{Folding::Ours, RowOrder::CodePoint};
    const Case cases[] = {
        {ours, "a*", 10, {"aachen", "Ägidienberg", "Ahlen", "Assamstadt", "Aßlar"}, false},
        {ours, "aß*", 10, {"Assamstadt", "Aßlar"}, false},
        {ours, "o*", 10, {"Oberhof", "Ølgod"}, false},
        {decomposition, "as*", 10, {"Assamstadt"}, false},
        {decomposition, "aß*", 10, {"Aßlar"}, false},
        {decomposition, "ag*", 10, {"Ägidienberg"}, false},
        {decomposition, "o*", 10, {"Oberhof"}, false},
        {decomposition, "Ø*", 10, {"Ølgod"}, false},
        {none, "a*", 10, {"aachen", "Ahlen", "Assamstadt", "Aßlar"}, false},
        {none, "ä*", 10, {"Ägidienberg"}, false},
        {none, "A*", 10, {"aachen", "Ahlen", "Assamstadt", "Aßlar"}, false},
        {codePoint, "a*", 10, {"Ahlen", "Assamstadt", "Aßlar", "aachen", "Ägidienberg"}, false},
        // A cut page lists the first towns in code point order, not in folded order.
        {codePoint, "*", 3, {"Ahlen", "Assamstadt", "Aßlar"}, true},
        {codePoint, "*", 8, {"Ahlen", "Assamstadt", "Aßlar", "Oberhof", "Zell", "aachen", "Ägidienberg", "Ølgod"},
         false},
        {ours, "*", 3, {"aachen", "Ägidienberg", "Ahlen"}, true},
    };
    for (const Case& c : cases) {
        // The rules go into Parse and not into Search, so each case needs a gazetteer of its own.
        const Gazetteer g = Gazetteer::Parse(text, Names(), {}, c.rules);
        const SearchResult result = g.Search("DE", c.search, c.limit);
        EXPECT_EQ(TownNames(result), c.towns) << c.search << " folding " << int(c.rules.folding) << " order "
                                              << int(c.rules.order);
        EXPECT_EQ(result.cutOff, c.cutOff) << c.search;
    }
}

TEST(Gazetteer, ReadsRegionAltitudeAndSkipsBrokenLines)
{
    // The altitude is the elevation column if filled, else the terrain column. Vaduz has 455 and
    // 465 and gives 455; Schaan has only 453 and gives that; -9999 stands for no height and gives
    // an empty text.
    const std::string text = Line("1", "Schaan", "LI", "07", "", "453") + // region from the admin1 list
                             Line("2", "Vaduz", "LI", "11", "455", "465") + // not in the list: the code
                             Line("3", "Grand", "LI", "", "", "-9999") +    // no region, no height
                             "4\tBroken\tline\n";
    const Gazetteer g = Gazetteer::Parse(text, Names());

    // The line with three columns is counted and passed over; it neither stops the parse nor adds
    // a town.
    EXPECT_EQ(g.SkippedLines(), 1u);
    const SearchResult all = g.Search("LI", "*", 10);
    // ASSERT, because the lines below index the towns. The order is by name, so Grand is at index
    // 0 although its line came third.
    ASSERT_EQ(TownNames(all), (std::vector<std::string>{"Grand", "Schaan", "Vaduz"}));
    EXPECT_EQ(all.towns[0]->region, "");
    EXPECT_EQ(all.towns[0]->altitude, "");
    EXPECT_EQ(all.towns[1]->region, "Schaan");
    EXPECT_EQ(all.towns[1]->altitude, "453");
    EXPECT_EQ(all.towns[2]->region, "11");
    EXPECT_EQ(all.towns[2]->altitude, "455");
}

TEST(RegionNames, TakesKeyAndNameOfEachLinePassingOverOthers)
{
    // A usable line needs a tab, a dot in the key and a name. An empty name column falls back to
    // the ASCII column, as for MC.00; KY.01 has neither and is left out. Both line endings work,
    // and the last line counts without one.
    const RegionNameMap names = ParseRegionNames("DE.01\tBaden-Württemberg\tBaden-Wuerttemberg\t2953481\r\n"
                                                 "LI.07\tSchaan\tSchaan\t3042042\n"
                                                 "a line without a tab\n"
                                                 "XX\tno dot in the key\tx\t1\n"
                                                 "MC.00\t\tCommune de Monaco\t3319178\n" // only the ASCII name
                                                 "KY.01\t\t\t1\n"                           // no name at all
                                                 "\n"
                                                 "IS.42\tSouth"); // the last line without its end
    EXPECT_EQ(names, (RegionNameMap{{"DE.01", "Baden-Württemberg"}, {"LI.07", "Schaan"},
                                     {"MC.00", "Commune de Monaco"}, {"IS.42", "South"}}));
}

TEST(RegionNames, TheListOfTheSiteNamesMostRegionsAndAMissingFileIsNamed)
{
    const RegionNameMap names = LoadRegionNames(kSourceRegionsFile);
    // The count is tied to the list in use; replacing the list with another means updating this
    // number.
    EXPECT_EQ(names.size(), 3955u);
    EXPECT_EQ(names.at("DE.01"), "Baden-Württemberg");
    EXPECT_EQ(names.at("US.CA"), "California");
    try {
        LoadRegionNames("/nonexistent/admin1CodesASCII.txt");
        ADD_FAILURE() << "no error for a missing file";
    } catch (const std::runtime_error& e) {
        // The message must name the file, so that whoever starts the site can see which path was
        // wrong.
        EXPECT_NE(std::string(e.what()).find("/nonexistent/admin1CodesASCII.txt"), std::string::npos) << e.what();
    }
}

TEST(Gazetteer, CutsOffOnlyWhenMoreThanTheLimitMatch)
{
    std::string text;
    // The ids run 9, 8, 7, 6, against the expected order. Towns of equal name can therefore come
    // out as 6 to 9 only if they are sorted by id, not by their place in the input.
    for (int i = 1; i <= 4; ++i)
        text += Line(std::to_string(10 - i), "Sand", "DE", "01"); // same name: ordered by id
    text += Line("20", "Salz", "DE", "01") + Line("21", "Berg", "DE", "01") + Line("22", "Sand", "LI", "01");
    const Gazetteer g = Gazetteer::Parse(text, Names());

    // Exactly four towns match a limit of four, which is not a cut-off. The Sand in LI must not
    // count, or there would be five.
    const SearchResult exact = g.Search("DE", "sand*", 4);
    EXPECT_FALSE(exact.cutOff);
    ASSERT_EQ(exact.towns.size(), 4u);
    EXPECT_EQ(exact.towns.front()->geonameId, 6u);
    EXPECT_EQ(exact.towns.back()->geonameId, 9u);

    // Now Salz matches too, making five for a limit of four. Salz sorts before Sand, so the town
    // dropped is one of the four Sands.
    const SearchResult cut = g.Search("DE", "SA*", 4);
    EXPECT_TRUE(cut.cutOff);
    EXPECT_EQ(TownNames(cut), (std::vector<std::string>{"Salz", "Sand", "Sand", "Sand"}));

    EXPECT_TRUE(g.Search("DE", "x*", 4).towns.empty());
    // A country without towns gives an empty result, not an error.
    EXPECT_TRUE(g.Search("FR", "s*", 4).towns.empty());
}
