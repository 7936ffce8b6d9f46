#pragma once

// Result pages broken the ways real sites break them: a maintenance page
// answered with status 200, a table put before the town table, the town table
// gone, a page cut short inside its table. Off by default; when on, the site
// breaks the result pages of the searches it chooses, every time they are
// asked, so that a harvest that searches again meets the same page.

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrine::site {

enum class Breakage { None, Maintenance, TableBefore, NoTownTable, CutOff };

struct BreakageRule {
    Breakage kind = Breakage::None;
    // Result pages answered whole before the breaking begins (counted over
    // the site's lifetime), and the queries broken from then on: those whose
    // letters sort at or after `fromQuery` (empty: every query).
    unsigned after = 0;
    std::string fromQuery;

    // Whether the next result page, for this query, is broken; counts it.
    bool Breaks(std::string_view query) const;
    std::shared_ptr<std::atomic<unsigned>> answered = std::make_shared<std::atomic<unsigned>>(0);
};

// The result page as the rule breaks it.
std::string BreakResultPage(Breakage kind, std::string page);

class BreakageOptions {
public:
    explicit BreakageOptions(QCommandLineParser& parser);
    std::optional<BreakageRule> Read(std::string& error) const;

private:
    const QCommandLineParser& parser_;
    QCommandLineOption kind_;
    QCommandLineOption after_;
    QCommandLineOption from_;
};

// "result pages cut off inside the town table after 20 answers, for queries from m on"; empty when off.
std::string Describe(const BreakageRule& rule);

} // namespace kestrine::site
