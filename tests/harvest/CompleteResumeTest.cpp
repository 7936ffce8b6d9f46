// A complete harvest saved and restored after any search goes on with exactly
// the searches the uninterrupted one makes, on every way the local site can
// differ (how it folds, how it sorts, how it shows names).

#include "harvest/schedule/CompleteScheduler.h"
#include "harvest/schedule/SiteLearning.h"

#include "SearchPage.h"
#include "site/Gazetteer.h"
#include "site/TownCell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

using namespace kestrine;

namespace {

struct Country {
    const char* code;
    std::size_t limit; // rows a page lists: small ones make the small countries refine
};

// The towns of the test extract: DE refines to three levels at the site's 200
// rows; IS and AX show letters that our folding spells out (þ, ð, æ) or that
// decompose (á, ö, å) once pages hold a few rows only.
const Country kCountries[] = {{"DE", 200}, {"IS", 3}, {"AX", 2}};

std::string ExtractText()
{
    std::ifstream in(KESTRINE_TOWNS_EXTRACT, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Variation {
    site::SearchRules rules;
    site::NameDisplay display;
    std::string name() const
    {
        const char* foldings[] = {"ours", "decomposition", "none"};
        std::string n = std::string("folding ") + foldings[int(rules.folding)] +
                        (rules.order == site::RowOrder::CodePoint ? ", code-point order" : ", folded order");
        if (display.lineBreaks)
            n += ", line breaks and aliases";
        return n;
    }
};

std::vector<Variation> AllVariations()
{
    std::vector<Variation> all;
    for (site::Folding folding : {site::Folding::Ours, site::Folding::Decomposition, site::Folding::None})
        for (site::RowOrder order : {site::RowOrder::Folded, site::RowOrder::CodePoint})
            for (bool shownOtherwise : {false, true})
                all.push_back({{folding, order}, {shownOtherwise, shownOtherwise, 30}});
    return all;
}

SearchPage Search(const site::Gazetteer& gazetteer, const Variation& variation, const Country& country,
                     const QString& query)
{
    const site::SearchResult found = gazetteer.Search(country.code, query.toStdString(), country.limit);
    SearchPage page{query, {}, found.cutOff};
    for (const site::Town* town : found.towns)
        page.addCell(QString::fromStdString(site::ReadText(site::CellOf(*town, variation.display))));
    return page;
}

// The country's searches, one at a time; restored from its saved state, in a
// process of its own as a resume is, after `restoreAfter` of them (0: never).
QStringList Searches(const site::Gazetteer& gazetteer, const Variation& variation, const Country& country,
                     int restoreAfter)
{
    QStringList searches;
    CompleteScheduler scheduler(std::make_shared<SiteLearning>());
    while (!scheduler.done()) {
        const std::optional<QString> query = scheduler.next();
        if (!query || searches.size() > 3000) {
            ADD_FAILURE() << (query ? "no end" : "not done, but nothing to search");
            break;
        }
        searches.append(*query);
        scheduler.finished(Search(gazetteer, variation, country, *query).outcome());
        if (searches.size() == restoreAfter) {
            CompleteScheduler restored(std::make_shared<SiteLearning>());
            if (!restored.restoreState(scheduler.saveState())) {
                ADD_FAILURE() << "the saved state does not restore";
                break;
            }
            scheduler = restored;
        }
    }
    return searches;
}

} // namespace

TEST(CompleteResume, ARestoreAfterAnySearchMakesExactlyTheSearchesOfTheUninterruptedRun)
{
    const std::string text = ExtractText();
    ASSERT_FALSE(text.empty()) << KESTRINE_TOWNS_EXTRACT;
    for (const Variation& variation : AllVariations()) {
        const site::Gazetteer gazetteer = site::Gazetteer::Parse(text, site::PlaceNames{}, {}, variation.rules);
        for (const Country& country : kCountries) {
            SCOPED_TRACE(variation.name() + ", " + country.code);
            const QStringList uninterrupted = Searches(gazetteer, variation, country, 0);
            ASSERT_GT(uninterrupted.size(), 3);
            for (int step = 1; step < uninterrupted.size(); ++step) {
                const QStringList resumed = Searches(gazetteer, variation, country, step);
                if (resumed != uninterrupted) {
                    qsizetype differs = 0;
                    while (differs < resumed.size() && differs < uninterrupted.size()
                           && resumed[differs] == uninterrupted[differs])
                        ++differs;
                    ADD_FAILURE() << "restored after search " << step << " of " << uninterrupted.size() << ": "
                                  << resumed.size() << " searches, the " << differs + 1 << ". "
                                  << resumed.value(differs, "none").toStdString() << " instead of "
                                  << uninterrupted.value(differs, "none").toStdString();
                    break; // one step per country tells
                }
            }
        }
    }
}
