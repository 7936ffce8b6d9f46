#include "harvest/schedule/CompleteScheduler.h"

#include "harvest/schedule/HiddenInitials.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrine {
namespace {

constexpr quint32 kStateMagic = 0x4B435335; // "KCS5"
// Without what a cut-off page in both orders, the probes' queue, the hidden
// initials still due and the characters met apart from the alphabet were.
constexpr quint32 kStateMagic4 = 0x4B435334; // "KCS4"
// Without the characters met only in a "(…)".
constexpr quint32 kStateMagic3 = 0x4B435333; // "KCS3"
// Without the letters tried as initials and what pages showed of the order, too.
constexpr quint32 kOlderStateMagic = 0x4B435332; // "KCS2"

// The site strips it from a query: no refinement can ask for it.
constexpr char32_t kWildcard = U'*';
constexpr char32_t kParenthesis = U'(';

// A prefix that reaches into a "(…)" of a name.
bool InParentheses(const std::u32string& prefix)
{
    return prefix.find(kParenthesis) != std::u32string::npos;
}

// FNV-1a: stable across runs, so a saved state keeps its meaning.
quint64 HashRows(const std::vector<PageRow>& rows)
{
    quint64 hash = 14695981039346656037ull;
    auto mix = [&hash](quint64 value) {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    for (const PageRow& row : rows) {
        for (char32_t c : row.key)
            mix(c);
        mix(0x110000); // no code point: separates the rows
    }
    return hash;
}

bool StartsWith(const std::u32string& text, const std::u32string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsCodePoint(quint32 c)
{
    return c > 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) && c != kWildcard;
}

// The key of the name a row stands for without a trailing "(…)", which is
// all of it where there is none.
SiteFolding::Key MatchedKey(const PageRow& row, const SiteFolding& folding)
{
    const QString name = WithoutAppendedAlias(row.name);
    return name.isEmpty() ? row.key : folding.key(name);
}

bool IsShare(double share)
{
    return std::isfinite(share) && share >= 0 && share <= 1;
}

} // namespace

CompleteScheduler::CompleteScheduler(std::shared_ptr<SiteLearning> site) : site_(std::move(site))
{
    for (char32_t c = U'a'; c <= U'z'; ++c) {
        alphabet_.push_back(c);
        knownAscii_.set(c);
    }
    pending_.emplace(Prefix(), 1.0);
    if (site_) {
        foldedShown_ = site_->foldedOrder;
        folding_.adoptSettled(site_->folding);
        siteInitialsDue_ = folding_.decomposingStatus() == SiteFolding::Status::Own;
    }
}

std::optional<QString> CompleteScheduler::next()
{
    // Probes first: refinements wait for what they learn.
    if (!probes_.empty()) {
        auto node = probes_.extract(probes_.begin());
        QString query = QString::fromStdU32String(node.value()) + u'*';
        inFlight_.emplace(query, std::make_pair(std::move(node.value()), 0.0));
        return query;
    }
    if (pending_.empty())
        return std::nullopt;
    auto node = pending_.extract(pending_.begin());
    QString query = QString::fromStdU32String(node.key()) + u'*';
    inFlight_.emplace(query, std::make_pair(std::move(node.key()), node.mapped()));
    return query;
}

void CompleteScheduler::finished(const SearchOutcome& outcome)
{
    const auto it = inFlight_.find(outcome.query);
    if (it == inFlight_.end())
        return; // not ours (or reported twice)
    const auto [prefix, weight] = std::move(it->second);
    inFlight_.erase(it);
    if (stoppedAt_)
        return;
    // A country searched alongside may have shown the order since this one began.
    if (site_ && site_->foldedOrder && !foldedShown_)
        foldedOrderShown();
    take(prefix, weight, outcome);
    tellSite();
}

void CompleteScheduler::tellSite() const
{
    if (!site_)
        return;
    site_->foldedOrder = site_->foldedOrder || foldedShown_;
    site_->folding.adoptSettled(folding_);
}

void CompleteScheduler::take(const Prefix& prefix, double weight, const SearchOutcome& outcome)
{
    std::vector<PageRow> rows;
    rows.reserve(outcome.rows.size());
    for (const TownRecord& town : outcome.rows)
        rows.push_back(ReadPageRow(town.townCell, folding_));

    if (isProbe(prefix)) {
        settleProbe(prefix.front(), rows);
        if (folding_.status(prefix.front()) == SiteFolding::Status::Mapped) {
            // The page of the character the site folds it to: searched on its own.
            for (PageRow& row : rows)
                row.key = folding_.key(row.name);
            learnOrder(rows);
            learnCharacters(rows, outcome.cutOff);
            covered_ += weight;
            return;
        }
    }

    learnFolding(prefix, rows);
    learnOrder(rows);
    // Earlier cut-off pages first: this one is refined with the grown alphabet below.
    learnCharacters(rows, outcome.cutOff);
    if (outcome.cutOff)
        refine(prefix, weight, rows);
    else
        covered_ += weight;
}

bool CompleteScheduler::isKnown(char32_t c) const
{
    return c < knownAscii_.size() ? knownAscii_.test(c) : knownOthers_.count(c) > 0;
}

bool CompleteScheduler::isProbe(const Prefix& prefix) const
{
    return prefix.size() == 1 && folding_.status(prefix.front()) == SiteFolding::Status::Probing;
}

void CompleteScheduler::learnCharacters(const std::vector<PageRow>& rows, bool cutOff)
{
    // A country whose first page holds it all needs no character.
    if (!cutOff && cutOff_.empty())
        return;
    if (std::exchange(siteInitialsDue_, false))
        for (const char32_t letter : std::vector<char32_t>(alphabet_))
            searchHiddenInitials(letter);
    for (const PageRow& row : rows) {
        const SiteFolding::Key matched = MatchedKey(row, folding_);
        for (char32_t c : matched)
            learnCharacter(c);
        if (matched.size() == row.key.size())
            continue;
        // Text in a trailing "(…)" may be an alias the site neither matches nor
        // sorts by. If it is part of the name after all, its characters follow
        // a prefix that reaches into the "(": only such prefixes need them.
        for (char32_t c : std::u32string_view(row.key).substr(matched.size())) {
            if (c == U' ' || c == kParenthesis) {
                learnCharacter(c);
            } else if (c != kWildcard && !isKnown(c) && parenOnly_.insert(c).second) {
                for (const auto& [prefix, page] : cutOff_)
                    if (InParentheses(prefix) && wanted(prefix, page, c))
                        pending_.emplace(prefix + c, 0.0);
            }
        }
    }
}

void CompleteScheduler::learnCharacter(char32_t c)
{
    if (c == kWildcard)
        return;
    // Met inside a "(…)" before: the prefixes that reach into one have it already.
    const bool inParenthesesOnly = parenOnly_.erase(c) > 0;
    if (idle_.erase(c)) {
        // A letter searched as an initial shows inside a name after all:
        // refined with like any other (once its probe tells, if it is out).
        if (folding_.status(c) != SiteFolding::Status::Probing) {
            addCharacter(c);
            refineEverywhere(c, false);
        }
        return;
    }
    if (isKnown(c))
        return;
    if (folding_.needsProbe(c) && folding_.status(c) != SiteFolding::Status::Own) {
        // Not settled by an earlier country of the site: its probe tells.
        knownOthers_.insert(c);
        queueProbe(c);
        return;
    }
    addCharacter(c);
    refineEverywhere(c, true, inParenthesesOnly);
    searchHiddenInitials(c);
}

void CompleteScheduler::learnOrder(const std::vector<PageRow>& rows)
{
    if (!foldedShown_ && ShowsFoldedOrder(rows))
        foldedOrderShown();
}

void CompleteScheduler::foldedOrderShown()
{
    foldedShown_ = true;
    for (auto& [prefix, page] : cutOff_) {
        if (!page.inBothOrders)
            continue;
        page.inBothOrders = false;
        page.ordered = true;
        // The refinements it holds need no search.
        for (auto it = pending_.lower_bound(prefix); it != pending_.end() && StartsWith(it->first, prefix);) {
            if (it->first.size() == prefix.size() + 1 && !wanted(prefix, page, it->first.back())) {
                covered_ += it->second;
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void CompleteScheduler::refineEverywhere(char32_t c, bool topLevel, bool outsideParentheses)
{
    for (const auto& [prefix, page] : cutOff_)
        if ((topLevel || !prefix.empty()) && !(outsideParentheses && InParentheses(prefix)) &&
            wanted(prefix, page, c))
            pending_.emplace(prefix + c, 0.0);
}

void CompleteScheduler::queueProbe(char32_t c)
{
    folding_.startProbe(c);
    if (folding_.decomposes(c) && !folding_.decomposingStatus()) {
        // One accent that decomposes at a time: its probe may settle them all.
        if (classProbe_ != 0) {
            waiting_.push_back(c);
            return;
        }
        classProbe_ = c;
    }
    probes_.insert(Prefix(1, c));
}

void CompleteScheduler::settleClass()
{
    const std::optional<SiteFolding::Status> treated = folding_.decomposingStatus();
    if (!treated) {
        // Its probe showed neither: the next accent tells.
        if (!waiting_.empty()) {
            classProbe_ = waiting_.front();
            waiting_.erase(waiting_.begin());
            probes_.insert(Prefix(1, classProbe_));
        }
        return;
    }
    const std::vector<char32_t> released = std::exchange(waiting_, {});
    for (char32_t c : released) {
        folding_.forget(c); // treated as its class now
        if (*treated == SiteFolding::Status::Own) {
            addCharacter(c);
            refineEverywhere(c, true);
        }
    }
    if (*treated == SiteFolding::Status::Own)
        for (const char32_t letter : std::vector<char32_t>(alphabet_))
            searchHiddenInitials(letter);
}

void CompleteScheduler::searchHiddenInitials(char32_t letter)
{
    // Only a site that keeps accents sorts such a letter apart from the ones rows show.
    if (folding_.decomposingStatus() == SiteFolding::Status::Own) {
        for (const char32_t capital : CaseFoldedApart(letter)) {
            const SiteFolding::Key key = folding_.key(QString::fromUcs4(&capital, 1));
            if (key.size() != 1 || isKnown(key.front()) || !folding_.decomposes(key.front()))
                continue;
            knownOthers_.insert(key.front());
            idle_.insert(key.front());
            pending_.emplace(key, 0.0);
        }
    }
    if (!folding_.decomposes(letter) && folding_.status(letter) == SiteFolding::Status::Own) {
        for (const char32_t alike : SpelledAlike(letter)) {
            if (isKnown(alike) || !folding_.needsProbe(alike))
                continue;
            const std::optional<SiteFolding::Status> settled = folding_.status(alike);
            if (settled && settled != SiteFolding::Status::Own)
                continue; // an earlier country's probe showed that the site folds it
            knownOthers_.insert(alike);
            idle_.insert(alike);
            if (settled)
                pending_.emplace(Prefix(1, alike), 0.0); // kept, as an earlier country's probe showed
            else
                queueProbe(alike); // the probe is its top-level search
        }
    }
}

void CompleteScheduler::addCharacter(char32_t c)
{
    if (c < knownAscii_.size())
        knownAscii_.set(c);
    else
        knownOthers_.insert(c);
    alphabet_.push_back(c);
}

void CompleteScheduler::settleProbe(char32_t c, const std::vector<PageRow>& rows)
{
    std::u32string firstChars;
    for (const PageRow& row : rows)
        if (!row.key.empty())
            firstChars += row.key.front();
    const SiteFolding::Status status = folding_.settleProbe(c, firstChars);
    if (c == classProbe_) {
        classProbe_ = 0;
        settleClass();
    }
    if (status == SiteFolding::Status::Mapped) {
        idle_.erase(c);
        return;
    }
    // A letter tried as an initial only: the probe was all it needs.
    if (idle_.count(c))
        return;
    // The site keeps the character: refine with it wherever it may still be missing.
    // The probe itself was the top level's refinement.
    addCharacter(c);
    refineEverywhere(c, false);
    searchHiddenInitials(c);
}

void CompleteScheduler::learnFolding(const Prefix& prefix, std::vector<PageRow>& rows)
{
    bool learned = false;
    for (const PageRow& row : rows) {
        if (const std::optional<char32_t> mapped = folding_.learnFromRow(row.key, prefix)) {
            forgetCharacter(*mapped);
            learned = true;
        }
    }
    if (learned)
        for (PageRow& row : rows)
            row.key = folding_.key(row.name);
}

void CompleteScheduler::forgetCharacter(char32_t c)
{
    // Its prefixes ask for what the site finds under our folding of it.
    alphabet_.erase(std::remove(alphabet_.begin(), alphabet_.end(), c), alphabet_.end());
    auto holds = [c](const Prefix& prefix) { return prefix.find(c) != Prefix::npos; };
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (holds(it->first)) {
            covered_ += it->second;
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(cutOff_, [&](const auto& entry) { return holds(entry.first); });
}

bool CompleteScheduler::wanted(const Prefix& prefix, const CutOffPage& page, char32_t c) const
{
    if (page.ordered)
        return c >= page.lastNext;
    // A space, digit or sign has one form: below the last row's first character in
    // code-point order, and below lastNext in folded order, its names are on the page.
    const bool caseless = c < 0x80 && !(c >= U'a' && c <= U'z') && !(c >= U'A' && c <= U'Z');
    return !(prefix.empty() && caseless && c < topCaselessBelow_ && c < page.lastNext);
}

bool CompleteScheduler::ignoredLastCharacter(const Prefix& prefix, quint64 hash,
                                             const std::vector<PageRow>& rows) const
{
    const auto parent = cutOff_.find(prefix.substr(0, prefix.size() - 1));
    if (parent == cutOff_.end() || parent->second.rowsHash != hash || rows.empty())
        return false;
    // The parent's page again is normal where all its rows lie under this
    // child. The site ignored the character only where most rows, or the last
    // ones, do not match it: a few rows shown otherwise than sorted do not say so.
    auto off = [&](const PageRow& row) {
        if (StartsWith(row.key, prefix))
            return false;
        const std::vector<Prefix> readings = OtherReadings(row, folding_);
        return std::none_of(readings.begin(), readings.end(),
                            [&](const Prefix& reading) { return StartsWith(reading, prefix); });
    };
    const auto offCount = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), off));
    const std::size_t tail = std::max<std::size_t>(1, rows.size() / 20);
    return offCount * 2 > rows.size() || std::all_of(rows.end() - static_cast<std::ptrdiff_t>(tail), rows.end(), off);
}

void CompleteScheduler::refine(const Prefix& prefix, double weight, const std::vector<PageRow>& rows)
{
    const quint64 hash = HashRows(rows);
    // The same page as the parent's, and the site plainly ignored the last
    // character (a trimmed space, say): the parent's other refinements cover
    // this prefix; refining it would only repeat them.
    if (!prefix.empty() && ignoredLastCharacter(prefix, hash, rows)) {
        covered_ += weight;
        return;
    }
    if (prefix.size() >= kMaxPrefixLength) {
        // Every further refinement would as likely be cut off again: a site
        // that never narrows its answer would keep the search going forever.
        stoppedAt_ = prefix;
        pending_.clear();
        probes_.clear();
        waiting_.clear();
        return;
    }

    const PageOrder order = ReadPageOrder(rows, prefix, folding_);
    CutOffPage page;
    page.rowsHash = hash;
    page.ordered = order.ordered && (!order.codePointToo || foldedShown_);
    page.inBothOrders = order.ordered && !page.ordered;
    if (order.ordered && !page.ordered && prefix.empty())
        topCaselessBelow_ = order.lastShownFirst;
    page.lastNext = order.lastNext;
    if (order.oneName)
        unresolved_.push_back(prefix); // more towns of exactly this name than a page holds
    cutOff_.emplace(prefix, page);

    // Each character has an equal share of the prefix's weight: the page
    // covers those before lastNext, the refinements the others.
    std::vector<char32_t> characters = alphabet_;
    if (InParentheses(prefix))
        characters.insert(characters.end(), parenOnly_.begin(), parenOnly_.end());
    const double share = weight / static_cast<double>(characters.size());
    std::size_t onPage = 0;
    for (char32_t c : characters) {
        if (wanted(prefix, page, c))
            pending_.emplace(prefix + c, share);
        else
            ++onPage;
    }
    covered_ += share * static_cast<double>(onPage);
}

bool CompleteScheduler::done() const
{
    return pending_.empty() && probes_.empty() && inFlight_.empty();
}

double CompleteScheduler::coveredShare() const
{
    return done() ? 1.0 : std::clamp(covered_, 0.0, 1.0);
}

std::optional<QString> CompleteScheduler::stoppedAt() const
{
    if (!stoppedAt_)
        return std::nullopt;
    return QString::fromStdU32String(*stoppedAt_) + u'*';
}

QStringList CompleteScheduler::unresolvedPrefixes() const
{
    QStringList out;
    for (const Prefix& prefix : unresolved_)
        out.append(QString::fromStdU32String(prefix) + u'*');
    return out;
}

QByteArray CompleteScheduler::saveState() const
{
    // Searches in flight have not been reported: a restored run makes them
    // again. Probes are the characters still probing.
    std::map<Prefix, double> toSearch = pending_;
    for (const auto& [query, entry] : inFlight_)
        if (!isProbe(entry.first))
            toSearch.insert(entry);

    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kStateMagic << quint32(alphabet_.size());
    for (char32_t c : alphabet_)
        out << quint32(c);
    folding_.save(out);
    for (const std::set<char32_t>* characters : {&idle_, &parenOnly_}) {
        out << quint32(characters->size());
        for (char32_t c : *characters)
            out << quint32(c);
    }
    out << quint32(toSearch.size());
    for (const auto& [prefix, weight] : toSearch)
        out << QString::fromStdU32String(prefix) << weight;
    out << quint32(cutOff_.size());
    for (const auto& [prefix, page] : cutOff_)
        out << QString::fromStdU32String(prefix) << page.ordered << quint32(page.lastNext) << page.rowsHash;
    out << quint32(unresolved_.size());
    for (const Prefix& prefix : unresolved_)
        out << QString::fromStdU32String(prefix);
    out << bool(stoppedAt_) << QString::fromStdU32String(stoppedAt_.value_or(Prefix())) << covered_;
    out << foldedShown_ << quint32(topCaselessBelow_);
    // Since KCS5: every fact that a restore cannot work out again.
    for (const auto& [prefix, page] : cutOff_)
        out << page.inBothOrders;
    out << siteInitialsDue_ << quint32(classProbe_) << quint32(waiting_.size());
    for (char32_t c : waiting_)
        out << quint32(c);
    out << quint32(knownOthers_.size());
    for (char32_t c : knownOthers_)
        out << quint32(c);
    return state;
}

bool CompleteScheduler::restoreWhole(QDataStream& in, CompleteScheduler& restored, qsizetype maxCount)
{
    for (auto& [prefix, page] : restored.cutOff_) {
        in >> page.inBothOrders;
        if (page.inBothOrders && page.ordered)
            return false;
    }
    quint32 classProbe = 0, count = 0;
    in >> restored.siteInitialsDue_ >> classProbe >> count;
    if (in.status() != QDataStream::Ok || count > quint32(maxCount) || (classProbe != 0 && !IsCodePoint(classProbe)))
        return false;
    // The probes as they were queued: one accent that decomposes out, the others waiting in the order met.
    std::vector<char32_t> waiting;
    for (quint32 i = 0; i < count; ++i) {
        quint32 c = 0;
        in >> c;
        if (!IsCodePoint(c) || restored.folding_.status(c) != SiteFolding::Status::Probing
            || std::find(waiting.begin(), waiting.end(), c) != waiting.end())
            return false;
        waiting.push_back(c);
    }
    in >> count;
    if (in.status() != QDataStream::Ok || count > quint32(maxCount))
        return false;
    std::set<char32_t> knownOthers;
    for (quint32 i = 0; i < count; ++i) {
        quint32 c = 0;
        in >> c;
        if (!IsCodePoint(c) || !knownOthers.insert(c).second)
            return false;
    }
    // The alphabet and the letters tried as initials are among them.
    for (char32_t c : restored.alphabet_)
        if (c >= restored.knownAscii_.size() && !knownOthers.count(c))
            return false;
    for (char32_t c : restored.idle_)
        if (!knownOthers.count(c))
            return false;
    restored.knownOthers_ = std::move(knownOthers);
    restored.probes_.clear();
    for (const auto& [c, status] : restored.folding_.statuses())
        if (status == SiteFolding::Status::Probing && std::find(waiting.begin(), waiting.end(), c) == waiting.end())
            restored.probes_.insert(Prefix(1, c));
    restored.classProbe_ = classProbe;
    restored.waiting_ = std::move(waiting);
    return in.status() == QDataStream::Ok;
}

bool CompleteScheduler::restoreState(const QByteArray& state)
{
    QDataStream in(state);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, count = 0;
    in >> magic;
    if (magic != kStateMagic && magic != kStateMagic4 && magic != kStateMagic3 && magic != kOlderStateMagic)
        return false;
    const bool whole = magic == kStateMagic;
    const bool older = magic == kOlderStateMagic;

    CompleteScheduler restored(site_);
    restored.alphabet_.clear();
    restored.knownAscii_.reset();
    restored.pending_.clear();
    bool valid = true;
    // Prefixes hold code points only, and never the wildcard the site strips.
    auto readPrefix = [&in, &valid]() {
        QString text;
        in >> text;
        Prefix prefix = text.toStdU32String();
        valid = valid && std::all_of(prefix.begin(), prefix.end(), IsCodePoint) &&
                prefix.size() <= kMaxPrefixLength;
        return prefix;
    };
    // Counts bounded by what is left to read, so a damaged state cannot ask for huge loops.
    auto readCount = [&in, &state](quint32& n) {
        in >> n;
        return in.status() == QDataStream::Ok && n <= quint32(state.size());
    };

    if (!readCount(count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        quint32 c = 0;
        in >> c;
        if (!IsCodePoint(c) || restored.isKnown(c))
            return false;
        restored.addCharacter(c);
    }
    if (!restored.folding_.restore(in, state.size()))
        return false;
    // Characters apart from the alphabet, each once.
    auto readCharacters = [&](std::set<char32_t>& characters) {
        if (!readCount(count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            quint32 c = 0;
            in >> c;
            if (!IsCodePoint(c) || restored.isKnown(c) || !characters.insert(c).second)
                return false;
        }
        return true;
    };
    std::set<char32_t> idle, parenOnly;
    if (!older && !readCharacters(idle))
        return false;
    if ((whole || magic == kStateMagic4) && !readCharacters(parenOnly))
        return false;
    for (const auto& [c, status] : restored.folding_.statuses()) {
        const bool inAlphabet = restored.isKnown(c);
        // Only a character the site keeps is refined with, unless it was tried as an initial only.
        const bool kept = status == SiteFolding::Status::Own || status == SiteFolding::Status::Assumed;
        // One the site keeps, as another country showed, that this country's rows have not shown yet.
        const bool notMet = status == SiteFolding::Status::Own && !inAlphabet && !idle.count(c);
        if (notMet)
            continue;
        if (inAlphabet != (kept && !idle.count(c)) || (status == SiteFolding::Status::Mapped && idle.count(c)))
            return false;
        restored.knownOthers_.insert(c);
    }
    for (char32_t c : parenOnly)
        if (restored.knownOthers_.count(c) || idle.count(c))
            return false;
    restored.parenOnly_ = std::move(parenOnly);
    for (const auto& [c, status] : restored.folding_.statuses())
        if (status == SiteFolding::Status::Probing)
            restored.queueProbe(c);
    restored.idle_ = std::move(idle);
    restored.knownOthers_.insert(restored.idle_.begin(), restored.idle_.end());
    for (char32_t c : restored.alphabet_)
        if (restored.folding_.needsProbe(c) && !restored.folding_.status(c))
            return false; // used in refinements before the site showed it keeps it
    if (!readCount(count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        Prefix prefix = readPrefix();
        double weight = 0;
        in >> weight;
        valid = valid && IsShare(weight);
        restored.pending_.emplace(std::move(prefix), weight);
    }
    if (!readCount(count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        Prefix prefix = readPrefix();
        CutOffPage page;
        quint32 lastNext = 0;
        in >> page.ordered >> lastNext >> page.rowsHash;
        valid = valid && (lastNext == 0 || IsCodePoint(lastNext));
        page.lastNext = lastNext;
        restored.cutOff_.emplace(std::move(prefix), page);
    }
    if (!readCount(count))
        return false;
    for (quint32 i = 0; i < count; ++i)
        restored.unresolved_.push_back(readPrefix());
    bool stopped = false;
    in >> stopped;
    Prefix stoppedAt = readPrefix();
    if (stopped)
        restored.stoppedAt_ = std::move(stoppedAt);
    in >> restored.covered_;
    if (!older) {
        quint32 caselessBelow = 0;
        in >> restored.foldedShown_ >> caselessBelow;
        valid = valid && caselessBelow <= 0x10FFFF;
        restored.topCaselessBelow_ = caselessBelow;
    }
    if (whole && !restoreWhole(in, restored, state.size()))
        return false;
    // Shares add up to one; rounding may leave the sum a little above.
    valid = valid && std::isfinite(restored.covered_) && restored.covered_ >= 0 && restored.covered_ <= 1.0 + 1e-6;
    if (!valid || in.status() != QDataStream::Ok || !in.atEnd() || restored.alphabet_.empty())
        return false;

    // Hidden initials wait for the first cut-off page; after one they were queued.
    if (!whole)
        restored.siteInitialsDue_ =
            restored.cutOff_.empty() && restored.folding_.decomposingStatus() == SiteFolding::Status::Own;
    *this = std::move(restored);
    return true;
}

} // namespace kestrine
