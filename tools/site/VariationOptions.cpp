/*
 * Declares the site's variation options on a command-line parser, turns their values into
 * Variations, and words chosen variations for the start-up output. Construction must come before
 * the parser processes its arguments, and Read after that. The two name tables serve every
 * direction: matching a given value, listing the accepted ones in a refusal, and naming a setting
 * again in Describe.
 */
#include "site/VariationOptions.h"

#include <utility>
#include <vector>

namespace kestrine::site {
namespace {

template <typename Value>
using Choices = std::vector<std::pair<std::string, Value>>;

// Names here must be lower case, because Choose lowers the given text but not the table's. The
// order is the one a refusal lists them in.
const Choices<Folding> kFoldings = {
    {"ours", Folding::Ours}, {"decomposition", Folding::Decomposition}, {"none", Folding::None}};
const Choices<RowOrder> kOrders = {{"folded", RowOrder::Folded}, {"code-point", RowOrder::CodePoint}};

// Matches without regard to case and returns false when no name fits, leaving value as it was.
template <typename Value>
bool Choose(const QString& given, const Choices<Value>& choices, Value& value)
{
    for (const auto& [name, v] : choices)
        if (given.toLower().toStdString() == name) {
            value = v;
            return true;
        }
    return false;
}

template <typename Value>
std::string Refusal(const char* option, const QString& given, const Choices<Value>& choices)
{
    std::string names;
    // The last name is joined with "or", the ones between with a comma: the three foldings read
    // "ours, decomposition or none", the two orders "folded or code-point".
    for (std::size_t i = 0; i < choices.size(); ++i)
        names += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i].first;
    return std::string(option) + " wants " + names + ", not \"" + given.toStdString() + "\"";
}

// Runs the table backwards, from value to name; a value the table lacks gives an empty string.
template <typename Value>
std::string NameOf(Value value, const Choices<Value>& choices)
{
    for (const auto& [name, v] : choices)
        if (v == value)
            return name;
    return {};
}

} // namespace

// The parser is kept by reference and must outlive this object. The default values "ours" and
// "folded" go through Choose like typed ones, so they must stay names in the tables.
VariationOptions::VariationOptions(QCommandLineParser& parser)
    : parser_(parser),
      folding_("folding",
               "How names are folded before they are matched and sorted: ours (accents dropped, case folded, "
               "ß ø æ œ þ ł đ ð ħ ı spelled out), decomposition (accents dropped by Unicode decomposition, case "
               "folded; letters that do not decompose stay themselves) or none (case folded only, accents matter). "
               "Default ours.",
               "folding", "ours"),
      sort_("sort",
            "Order of the rows: folded (by folded name) or code-point (by the name's plain code points). "
            "Default folded.",
            "order", "folded"),
      lineBreaks_("line-breaks", "Some multi-word names are shown with a line break for their first space "
                                 "(matched and sorted by the real name)."),
      aliases_("aliases", "Some names are shown with an alternate name (else the ASCII spelling) appended, "
                          "\"Name (Alias)\" (matched and sorted by the real name)."),
      share_("variation-share",
             "Of the towns that can take a line break or an alias, the percentage that does, chosen by town id "
             "(default 10).",
             "percent", "10")
{
    parser.addOptions({folding_, sort_, lineBreaks_, aliases_, share_});
}

// Stops at the first bad value, in the order folding, sort, share; error is written only then.
std::optional<Variations> VariationOptions::Read(std::string& error) const
{
    Variations v;
    if (!Choose(parser_.value(folding_), kFoldings, v.rules.folding)) {
        error = Refusal("--folding", parser_.value(folding_), kFoldings);
        return std::nullopt;
    }
    if (!Choose(parser_.value(sort_), kOrders, v.rules.order)) {
        error = Refusal("--sort", parser_.value(sort_), kOrders);
        return std::nullopt;
    }
    bool ok = false;
    const int share = parser_.value(share_).toInt(&ok);
    if (!ok || share < 0 || share > 100) {
        error = "--variation-share wants a percentage from 0 to 100, not \"" + parser_.value(share_).toStdString() +
                "\"";
        return std::nullopt;
    }
    // The order follows NameDisplay's fields. The range check above makes the cast to unsigned
    // lossless.
    v.display = {parser_.isSet(lineBreaks_), parser_.isSet(aliases_), static_cast<unsigned>(share)};
    return v;
}

// Names only what departs from the defaults, so the share is left out when neither line breaks nor
// aliases are on.
std::string Describe(const Variations& variations)
{
    std::vector<std::string> parts;
    if (variations.rules.folding != Folding::Ours)
        parts.push_back("folding " + NameOf(variations.rules.folding, kFoldings));
    if (variations.rules.order != RowOrder::Folded)
        parts.push_back("sort " + NameOf(variations.rules.order, kOrders));
    const NameDisplay& d = variations.display;
    if (d.lineBreaks || d.aliases)
        parts.push_back(std::string(d.lineBreaks && d.aliases ? "line breaks and aliases"
                                    : d.lineBreaks            ? "line breaks"
                                                              : "aliases") +
                        " in " + std::to_string(d.sharePercent) + " % of the names that can take one");
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

} // namespace kestrine::site
