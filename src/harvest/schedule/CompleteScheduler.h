#pragma once

// The complete harvest's search order. It starts with "*" (one search gives a
// whole small country) and refines a cut-off prefix with every character the
// country's names have shown so far, a to z at least. A refinement is skipped
// when its towns are provably on the page already: the site lists rows by
// folded name, so a next character that sorts before the last row's next
// character is complete there. Every page's order is checked (PageOrder); a
// page out of order is refined in full, which costs searches but loses no
// town. A character seen for the first time is tried after every earlier
// cut-off prefix that can hold it, the top level included; one that our
// folding would change is first searched alone, to learn how the site folds it
// (SiteFolding), and used in refinements only while the site may keep it.
// Accents that decompose are probed one at a time: the first that shows how
// the site treats them settles the rest. Where the site keeps a letter, the
// letters that may start towns without showing elsewhere (HiddenInitials) are
// searched at the top level.
//
// A page whose rows are in plain code-point order too does not show which of
// the two orders the site uses: it holds its refinements only once some page
// has shown rows in folded order that code-point order forbids (those not yet
// searched are dropped then).
//
// Text in a trailing "(…)" may be an alias the site neither matches nor sorts
// by: a character met only there refines only prefixes that reach into a "(".
//
// The site's order and what probes settled of its folding hold for all its
// countries: a run's countries share them (SiteLearning), so a later country
// neither probes again nor waits for a page to show the order.
//
// Any number of searches may be in flight. Which prefixes are searched
// depends on the order in which results come back only where a page shows
// that the site folds a character its probe could not tell about, or first
// shows the site's order.

#include "harvest/schedule/PageOrder.h"
#include "harvest/schedule/SearchScheduler.h"
#include "harvest/schedule/SiteFolding.h"
#include "harvest/schedule/SiteLearning.h"

#include <bitset>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QDataStream;

namespace kestrine {

class CompleteScheduler final : public SearchScheduler {
public:
    // The depth cap of every harvest, as a length of this scheduler's prefixes.
    static constexpr std::size_t kMaxPrefixLength = std::size_t(kestrine::kMaxPrefixLength);

    // With `site`, the scheduler starts from what earlier countries of the run
    // learned of the site's order and folding, and adds what it learns.
    explicit CompleteScheduler(std::shared_ptr<SiteLearning> site = nullptr);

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
        bool ordered = false;   // PageOrder::ordered
        char32_t lastNext = 0;  // PageOrder::lastNext
        quint64 rowsHash = 0;   // recognises a child page that is the same page again
        bool inBothOrders = false; // ordered by folded name and by code point: ordered once a page shows which
    };

    void take(const Prefix& prefix, double weight, const SearchOutcome& outcome);
    void tellSite() const;
    void learnCharacters(const std::vector<PageRow>& rows, bool cutOff);
    void learnCharacter(char32_t c);
    void addCharacter(char32_t c);
    // Not where the prefix is in a "(…)" if `outsideParentheses` (those have it).
    void refineEverywhere(char32_t c, bool topLevel, bool outsideParentheses = false);
    void queueProbe(char32_t c);
    void settleClass();
    void learnOrder(const std::vector<PageRow>& rows);
    void foldedOrderShown();
    void searchHiddenInitials(char32_t letter);
    void learnFolding(const Prefix& prefix, std::vector<PageRow>& rows);
    void forgetCharacter(char32_t c);
    void settleProbe(char32_t c, const std::vector<PageRow>& rows);
    void refine(const Prefix& prefix, double weight, const std::vector<PageRow>& rows);
    bool ignoredLastCharacter(const Prefix& prefix, quint64 hash, const std::vector<PageRow>& rows) const;
    bool wanted(const Prefix& prefix, const CutOffPage& page, char32_t c) const;
    // The facts that states before KCS5 did not keep.
    static bool restoreWhole(QDataStream& in, CompleteScheduler& restored, qsizetype maxCount);

    bool isKnown(char32_t c) const;
    bool isProbe(const Prefix& prefix) const;

    std::vector<char32_t> alphabet_; // in the order met
    std::bitset<128> knownAscii_;    // the alphabet again, for a quick look-up
    std::set<char32_t> knownOthers_; // other characters met, in the alphabet or probed
    SiteFolding folding_;
    std::shared_ptr<SiteLearning> site_; // shared with the run's other countries; may be null
    bool siteInitialsDue_ = false;       // the site keeps accents: hidden initials at the first cut-off page
    std::set<Prefix> probes_;        // probes to search, before any other prefix
    char32_t classProbe_ = 0;        // the accent that decomposes whose probe is out
    std::vector<char32_t> waiting_;  // accents that decompose, waiting for classProbe_
    // Letters searched at the top level that no row has shown: not refined with elsewhere.
    std::set<char32_t> idle_;
    // Characters met only in a trailing "(…)": used only after a prefix that reaches into one.
    std::set<char32_t> parenOnly_;
    std::map<Prefix, double> pending_;             // prefix -> share of the prefix space
    std::map<QString, std::pair<Prefix, double>> inFlight_; // query -> prefix, share
    std::map<Prefix, CutOffPage> cutOff_;
    std::vector<Prefix> unresolved_;
    std::optional<Prefix> stoppedAt_;
    double covered_ = 0;
    bool foldedShown_ = false; // a page showed rows in folded order that code-point order forbids
    // The top-level page in both orders: characters without case below this
    // are on it whichever order the site uses.
    char32_t topCaselessBelow_ = 0;
};

} // namespace kestrine
