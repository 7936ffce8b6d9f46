#pragma once

// The complete harvest's search order. It starts with "*" (one search gives a
// whole small country) and refines a cut-off prefix with every character the
// country's names have shown so far, a to z at least. A refinement is skipped
// when its towns are provably on the page already: the site lists rows by
// folded name, so a next character that sorts before the last row's next
// character is complete there. Every page's order is checked with our own
// folding; a page out of order is refined in full, which costs searches but
// loses no town. A character seen for the first time is tried after every
// earlier cut-off prefix that can hold it, the top level included.
//
// Which prefixes are searched does not depend on the order in which results
// come back, so any number of searches may be in flight.

#include "harvest/schedule/SearchScheduler.h"

#include <bitset>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kestrine {

class CompleteScheduler final : public SearchScheduler {
public:
    // The depth cap of every harvest, as a length of this scheduler's prefixes.
    static constexpr std::size_t kMaxPrefixLength = std::size_t(kestrine::kMaxPrefixLength);

    CompleteScheduler();

    std::optional<QString> next() override;
    void finished(const SearchOutcome& outcome) override;
    bool done() const override;
    QByteArray saveState() const override;
    bool restoreState(const QByteArray& state) override;
    double coveredShare() const override;
    // Empty: several queries may be next, in any order.
    QString upcoming() const override { return {}; }
    std::optional<QString> stoppedAt() const override;
    QStringList unresolvedPrefixes() const override;

private:
    using Prefix = std::u32string; // folded, compared by code point as sites sort

    // What a cut-off page showed, kept to try later characters after it.
    struct CutOffPage {
        bool ordered = false;   // rows in folded order, all starting with the prefix
        char32_t lastNext = 0;  // the last row's character after the prefix; 0: the row is the prefix
        quint64 rowsHash = 0;   // recognises a child page that is the same page again
    };

    void learnCharacters(const std::vector<Prefix>& rows);
    void refine(const Prefix& prefix, double weight, const std::vector<Prefix>& rows);
    static bool Wanted(const CutOffPage& page, char32_t c);

    bool isKnown(char32_t c) const;

    std::vector<char32_t> alphabet_; // in the order met
    std::bitset<128> knownAscii_;    // the alphabet again, for a quick look-up
    std::set<char32_t> knownOthers_;
    std::map<Prefix, double> pending_;             // prefix -> share of the prefix space
    std::map<QString, std::pair<Prefix, double>> inFlight_; // query -> prefix, share
    std::map<Prefix, CutOffPage> cutOff_;
    std::vector<Prefix> unresolved_;
    std::optional<Prefix> stoppedAt_;
    double covered_ = 0;
};

} // namespace kestrine
