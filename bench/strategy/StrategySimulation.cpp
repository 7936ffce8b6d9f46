// The search strategies against an in-memory model of the local site's rule
// (prefix match on the folded name, rows by folded name then id, at most 200
// per page), for every country of the gazetteer: towns reached, searches and
// lines of the default refinement and of the complete harvest's scheduler.
//
//   strategy_simulation [--gazetteer FILE] [--in-flight N] [--reversed-rows] [--show-lost]
//                       [--countries CC,CC...] [--folding ours|decomposition|none]
//                       [--sort folded|code-point] [--line-breaks] [--aliases] [--share N]
//                       [--connections N] [--forget-site]
//
// --in-flight N keeps N searches open and reports them back in a shuffled
// order; --reversed-rows models a site that lists its rows in reverse order;
// --show-lost names the towns that the complete harvest did not reach.
// --folding, --sort, --line-breaks, --aliases and --share give the model the
// local site's variations (the site's options of the same names);
// --connections N counts a search-page load per connection and country in
// the complete harvest's requests (default 4; fewer where a country needs fewer searches); --forget-site makes each
// country learn the site's order and folding anew, where a run carries them
// from country to country.

#include "harvest/schedule/CompleteScheduler.h"
#include "harvest/schedule/TownSet.h"
#include "site/Gazetteer.h"
#include "site/SitePages.h"
#include "site/TownCell.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

using kestrine::CompleteScheduler;
using kestrine::SearchOutcome;
using kestrine::TownRecord;
using kestrine::TownSet;
using kestrine::site::Gazetteer;
using kestrine::site::Town;

namespace {

struct Options {
    std::string gazetteer = KESTRINE_SOURCE_DIR "/data/cities1000.txt";
    int inFlight = 1;
    bool reversedRows = false;
    bool showLost = false;
    std::set<std::string> countries;
    kestrine::site::SearchRules rules;
    kestrine::site::NameDisplay display;
    int connections = 4;
    bool forgetSite = false; // each country learns the site's order and folding anew
};

struct Tally {
    std::size_t towns = 0;    // distinct towns of the gazetteer reached
    std::size_t searches = 0;
    std::size_t empty = 0;    // searches that found no town
    std::size_t lines = 0;    // lines the country files would get
    std::size_t unresolved = 0;
    double ownSeconds = 0; // in the scheduler and the town set
    std::unordered_set<std::uint32_t> reached;
};

struct Page {
    std::vector<const Town*> rows;
    bool cutOff = false;
};

QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class SiteModel {
public:
    SiteModel(const Gazetteer& gazetteer, bool reversedRows, kestrine::site::NameDisplay display)
        : gazetteer_(gazetteer), reversed_(reversedRows), display_(display)
    {
    }

    // The town cell's text as the harvest reads it: a line break kept as one.
    QString CellText(const Town& town) const
    {
        const kestrine::site::TownCell cell = kestrine::site::CellOf(town, display_);
        QString text = Q(cell.first);
        if (cell.lineBreak)
            text += u'\n' + Q(cell.second);
        if (!cell.alias.empty())
            text += QStringLiteral(" (") + Q(cell.alias) + u')';
        return text;
    }

    Page Search(const std::string& code, const QString& query) const
    {
        kestrine::site::SearchResult result =
            gazetteer_.Search(code, query.toStdString(), kestrine::site::kMaxTowns);
        if (reversed_)
            std::reverse(result.towns.begin(), result.towns.end());
        return {std::move(result.towns), result.cutOff};
    }

private:
    const Gazetteer& gazetteer_;
    bool reversed_;
    kestrine::site::NameDisplay display_;
};

double Number(std::string_view text)
{
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Seeds a* to z*, each cut-off page refined with a to z, depth first, capped
// at the same length as the complete harvest; every row is a line.
Tally RunDefault(const SiteModel& site, const std::string& code)
{
    Tally tally;
    std::unordered_set<std::uint32_t> reached;
    std::vector<std::string> stack;
    for (char c = 'z'; c >= 'a'; --c)
        stack.push_back(std::string(1, c));
    while (!stack.empty()) {
        const std::string prefix = stack.back();
        stack.pop_back();
        const Page page = site.Search(code, Q(prefix + "*"));
        ++tally.searches;
        tally.empty += page.rows.empty();
        tally.lines += page.rows.size();
        for (const Town* town : page.rows)
            reached.insert(town->geonameId);
        if (!page.cutOff)
            continue;
        if (prefix.size() >= CompleteScheduler::kMaxPrefixLength) {
            ++tally.unresolved;
            continue;
        }
        for (char c = 'z'; c >= 'a'; --c)
            stack.push_back(prefix + c);
    }
    tally.towns = reached.size();
    return tally;
}

Tally RunComplete(const SiteModel& site, const std::string& code, const std::string& countryName,
                  int inFlight, std::mt19937& random, const std::shared_ptr<kestrine::SiteLearning>& learning)
{
    Tally tally;
    CompleteScheduler scheduler(learning);
    TownSet towns;
    std::unordered_set<std::uint32_t> reached;
    std::vector<QString> open;
    while (!scheduler.done()) {
        while (static_cast<int>(open.size()) < inFlight) {
            std::optional<QString> query = scheduler.next();
            if (!query)
                break;
            open.push_back(*query);
        }
        // Any open search may come back first.
        const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(random);
        const QString query = open[pick];
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(pick));

        const Page page = site.Search(code, query);
        ++tally.searches;
        tally.empty += page.rows.empty();
        QList<TownRecord> records;
        for (const Town* town : page.rows) {
            reached.insert(town->geonameId);
            records.append(TownRecord{Q(code), Q(countryName), Q(town->region), Q(town->name),
                                      Number(town->latitude), Number(town->longitude), Number(town->altitude),
                                      site.CellText(*town)});
        }
        const auto start = std::chrono::steady_clock::now();
        for (const TownRecord& record : records)
            towns.add(record);
        scheduler.finished(SearchOutcome{query, records, page.cutOff});
        tally.ownSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    tally.towns = reached.size();
    tally.reached = std::move(reached);
    tally.lines = static_cast<std::size_t>(towns.size());
    tally.unresolved = static_cast<std::size_t>(scheduler.unresolvedPrefixes().size()) + scheduler.stoppedAt().has_value();
    return tally;
}

void Add(Tally& sum, const Tally& one)
{
    sum.towns += one.towns;
    sum.searches += one.searches;
    sum.empty += one.empty;
    sum.lines += one.lines;
    sum.unresolved += one.unresolved;
    sum.ownSeconds += one.ownSeconds;
}

void Print(const char* name, const Tally& tally, std::size_t total, double seconds)
{
    std::printf("%-10s towns %7zu of %zu (%.3f %%)  searches %6zu (%zu empty)  lines %7zu  unresolved prefixes %zu"
                "  (%.1f s)\n",
                name, tally.towns, total, 100.0 * static_cast<double>(tally.towns) / static_cast<double>(total),
                tally.searches, tally.empty, tally.lines, tally.unresolved, seconds);
}

bool Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--gazetteer FILE] [--in-flight N] [--reversed-rows] [--show-lost] [--countries CC,CC...]\n"
                 "       [--folding ours|decomposition|none] [--sort folded|code-point] [--line-breaks] [--aliases]\n"
                 "       [--share N] [--connections N] [--forget-site]\n",
                 program);
    return false;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--gazetteer" && hasValue) {
            options.gazetteer = argv[++i];
        } else if (arg == "--in-flight" && hasValue) {
            options.inFlight = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--reversed-rows") {
            options.reversedRows = true;
        } else if (arg == "--show-lost") {
            options.showLost = true;
        } else if (arg == "--folding" && hasValue) {
            const std::string value = argv[++i];
            using kestrine::site::Folding;
            if (value == "ours")
                options.rules.folding = Folding::Ours;
            else if (value == "decomposition")
                options.rules.folding = Folding::Decomposition;
            else if (value == "none")
                options.rules.folding = Folding::None;
            else
                return Usage(argv[0]);
        } else if (arg == "--sort" && hasValue) {
            const std::string value = argv[++i];
            if (value != "folded" && value != "code-point")
                return Usage(argv[0]);
            options.rules.order = value == "folded" ? kestrine::site::RowOrder::Folded : kestrine::site::RowOrder::CodePoint;
        } else if (arg == "--line-breaks") {
            options.display.lineBreaks = true;
        } else if (arg == "--aliases") {
            options.display.aliases = true;
        } else if (arg == "--share" && hasValue) {
            options.display.sharePercent = static_cast<unsigned>(std::clamp(std::atoi(argv[++i]), 0, 100));
        } else if (arg == "--forget-site") {
            options.forgetSite = true;
        } else if (arg == "--connections" && hasValue) {
            options.connections = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--countries" && hasValue) {
            std::string list = argv[++i];
            for (std::size_t start = 0; start <= list.size();) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                if (comma > start)
                    options.countries.insert(list.substr(start, comma - start));
                start = comma + 1;
            }
        } else {
            return Usage(argv[0]);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    Gazetteer gazetteer;
    try {
        gazetteer = Gazetteer::LoadFile(options.gazetteer, kestrine::site::PlaceNames{}, options.countries, options.rules);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const SiteModel site(gazetteer, options.reversedRows, options.display);
    const std::size_t total = gazetteer.Towns().size();
    std::printf("%zu towns in %zu countries; %d search(es) in flight%s\n", total, gazetteer.Countries().size(),
                options.inFlight, options.reversedRows ? "; rows listed in reverse" : "");

    using Clock = std::chrono::steady_clock;
    Tally defaults, complete;
    double defaultSeconds = 0, completeSeconds = 0;
    std::size_t completeLoads = 0;
    std::mt19937 random(11);
    const auto learning = options.forgetSite ? nullptr : std::make_shared<kestrine::SiteLearning>();
    std::vector<std::pair<long, std::string>> lostByDefault, lostByComplete;
    for (const auto& country : gazetteer.Countries()) {
        const std::size_t size = country.last - country.first;
        auto start = Clock::now();
        const Tally d = RunDefault(site, country.code);
        auto middle = Clock::now();
        const Tally c = RunComplete(site, country.code, country.name, options.inFlight, random, learning);
        auto end = Clock::now();
        defaultSeconds += std::chrono::duration<double>(middle - start).count();
        completeSeconds += std::chrono::duration<double>(end - middle).count();
        Add(defaults, d);
        Add(complete, c);
        // A connection loads the country's search page before its first search there.
        completeLoads += std::min<std::size_t>(static_cast<std::size_t>(options.connections), c.searches);
        if (d.towns < size)
            lostByDefault.emplace_back(static_cast<long>(size - d.towns), country.code);
        if (c.towns < size)
            lostByComplete.emplace_back(static_cast<long>(size - c.towns), country.code);
        if (options.showLost)
            for (std::size_t i = country.first; i < country.last; ++i)
                if (const Town& town = gazetteer.Towns()[i]; !c.reached.count(town.geonameId))
                    std::printf("lost %s %u \"%.*s\" folded \"%.*s\"\n", country.code.c_str(), town.geonameId,
                                int(town.name.size()), town.name.data(), int(town.folded.size()), town.folded.data());
    }
    Print("default", defaults, total, defaultSeconds);
    Print("complete", complete, total, completeSeconds);
    // The default harvest loads the search page before every search; the
    // complete one loads it once per connection and country and then submits its form again.
    const double defaultRequests = 2.0 * static_cast<double>(defaults.searches);
    const double completeRequests = static_cast<double>(complete.searches + completeLoads);
    std::printf("complete/default: searches %.3f, requests %.3f (%.0f of %.0f); "
                "scheduler and town set: %.0f us per search\n",
                static_cast<double>(complete.searches) / static_cast<double>(defaults.searches),
                completeRequests / defaultRequests, completeRequests, defaultRequests,
                1e6 * complete.ownSeconds / static_cast<double>(complete.searches));
    for (auto* lost : {&lostByDefault, &lostByComplete}) {
        std::sort(lost->rbegin(), lost->rend());
        std::printf("%s loses most in:", lost == &lostByDefault ? "default" : "complete");
        for (std::size_t i = 0; i < lost->size() && i < 8; ++i)
            std::printf(" %s %ld", (*lost)[i].second.c_str(), (*lost)[i].first);
        std::printf("\n");
    }
    return 0;
}
