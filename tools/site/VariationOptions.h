#pragma once

// The command-line options that make the site differ the ways real sites do.

#include "site/Gazetteer.h"
#include "site/TownCell.h"

#include <QCommandLineParser>

#include <optional>
#include <string>

namespace kestrine::site {

struct Variations {
    SearchRules rules;
    NameDisplay display;
};

class VariationOptions {
public:
    explicit VariationOptions(QCommandLineParser& parser);

    // The variations asked for, or why an option's value was refused.
    std::optional<Variations> Read(std::string& error) const;

private:
    const QCommandLineParser& parser_;
    QCommandLineOption folding_;
    QCommandLineOption sort_;
    QCommandLineOption lineBreaks_;
    QCommandLineOption aliases_;
    QCommandLineOption share_;
};

// "folding decomposition, sort code-point, line breaks and aliases in 10 % of the names";
// empty for the site as it is.
std::string Describe(const Variations& variations);

} // namespace kestrine::site
