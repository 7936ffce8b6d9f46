/*
 * Checks how a town's table cell departs from the plain name, by a line break or by another name
 * in brackets. Gazetteer lines are parsed into towns, CellOf decides on a cell for a town and a
 * NameDisplay, and that cell is compared both as HTML and as the text a page reader gets. One test
 * fixes the exact results with every town chosen and with none, the other counts the choices over
 * many towns. The gazetteer must outlive the towns taken from it, as they are views into its text.
 */
#include "GazetteerLines.h"
#include "site/Gazetteer.h"
#include "site/TownCell.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrine::site;
using kestrine::site::test::Line;

namespace {

Gazetteer Towns(const std::string& text)
{
    return Gazetteer::Parse(text, PlaceNames{});
}

std::string Markup(const Town& town, const NameDisplay& display)
{
    std::string out;
    AppendCellMarkup(out, CellOf(town, display));
    return out;
}

// Looks a town up by its exact name, since parsing sorts the towns and their input order is lost.
// The reference points into `g`. An unknown name throws, which fails the test at once.
const Town& Named(const Gazetteer& g, std::string_view name)
{
    for (const Town& t : g.Towns())
        if (t.name == name)
            return t;
    throw std::runtime_error("no town " + std::string(name));
}

} // namespace

TEST(TownCell, EveryChosenTownShowsItsVariation)
{
    const Gazetteer g = Towns(Line("1", "San Pedro", "MX", "01") + Line("2", "Schaan", "LI", "07") +
                              Line("3", "San Andrés del Rabanedo", "ES", "01") +
                              Line("4", "Gdańsk", "PL", "82", "", "100", "Gdańsk,GDN1,http://x.pl,Danzig,Gduńsk") +
                              Line("5", "Vaduz", "LI", "11", "", "100", "Vaduz,VDZ (city)") +
                              Line("6", "A & B", "LI", "11", "", "100", "X<Y") +
                              Line("7", "Süderlügum", "DE", "01", "", "100", "", "Suderlugum") +
                              Line("8", "Łódź", "PL", "74", "", "100", "Lodz,Lodzia", "Lodz"));
    const NameDisplay both{true, true, 100};
    struct Case {
        // `markup` is the escaped HTML, `read` the text after parsing, where the break vanishes
        // without leaving a blank: "A<br>&amp; B" reads as "A& B".
        const char* name;
        const char* markup;
        const char* read;
    };
    const Case cases[] = {
        {"San Pedro", "San<br>Pedro", "SanPedro"},
        {"Schaan", "Schaan", "Schaan"},                       // one word: no break; no other name
        {"San Andrés del Rabanedo", "San<br>Andrés del Rabanedo", "SanAndrés del Rabanedo"}, // the first space
        {"Gdańsk", "Gdańsk (Danzig)", "Gdańsk (Danzig)"},      // not itself, not a code or a link
        {"Vaduz", "Vaduz", "Vaduz"},                          // no alternate name that reads as a name
        {"A & B", "A<br>&amp; B (X&lt;Y)", "A& B (X<Y)"},
        {"Süderlügum", "Süderlügum (Suderlugum)", "Süderlügum (Suderlugum)"}, // no alternate name: ASCII spelling
        {"Łódź", "Łódź (Lodz)", "Łódź (Lodz)"},
    };
    for (const Case& c : cases) {
        const Town& town = Named(g, c.name);
        EXPECT_EQ(Markup(town, both), c.markup) << c.name;
        EXPECT_EQ(ReadText(CellOf(town, both)), c.read) << c.name;
        // Off, or a share of none: the name as it is.
        for (const NameDisplay plain : {NameDisplay{}, NameDisplay{false, false, 100}, NameDisplay{true, true, 0}}) {
            EXPECT_EQ(ReadText(CellOf(town, plain)), c.name) << c.name;
            EXPECT_EQ(Markup(town, plain).find("<br>"), std::string::npos) << c.name;
        }
    }
}

TEST(TownCell, EachKindChoosesItsShareOfTownsApart)
{
    std::string text;
    constexpr int kTowns = 10000;
    // The lines differ in their id alone, so a choice made from the name would take all of the
    // towns or none.
    for (int id = 1; id <= kTowns; ++id)
        text += Line(std::to_string(id), "Bad Town", "DE", "01", "", "100", "Other Name");
    const Gazetteer g = Towns(text);
    const NameDisplay display{true, true, 10};
    int breaks = 0, aliases = 0, both = 0;
    for (const Town& t : g.Towns()) {
        const TownCell cell = CellOf(t, display);
        breaks += cell.lineBreak;
        aliases += !cell.alias.empty();
        both += cell.lineBreak && !cell.alias.empty();
    }
    // With 10000 towns and a share of 10, each kind should come to 1000, give or take 200. For
    // both together 100 are expected, give or take 50; a single shared choice would give about
    // 1000.
    EXPECT_NEAR(breaks, kTowns / 10, kTowns / 50);
    EXPECT_NEAR(aliases, kTowns / 10, kTowns / 50);
    // Independent choices: about one town in a hundred gets both, not one in ten.
    EXPECT_NEAR(both, kTowns / 100, kTowns / 200);
}
