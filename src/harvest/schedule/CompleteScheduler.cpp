#include "harvest/schedule/CompleteScheduler.h"

#include "harvest/rules/TownCleaning.h"
#include "harvest/rules/TownNameFolding.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>

namespace kestrine {
namespace {

constexpr quint32 kStateMagic = 0x4B435331; // "KCS1"

// The site strips it from a query: no refinement can ask for it.
constexpr char32_t kWildcard = U'*';

// FNV-1a: stable across runs, so a saved state keeps its meaning.
quint64 HashRows(const std::vector<std::u32string>& rows)
{
    quint64 hash = 14695981039346656037ull;
    auto mix = [&hash](quint64 value) {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    for (const std::u32string& row : rows) {
        for (char32_t c : row)
            mix(c);
        mix(0x110000); // no code point: separates the rows
    }
    return hash;
}

bool StartsWith(const std::u32string& text, const std::u32string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

CompleteScheduler::CompleteScheduler()
{
    for (char32_t c = U'a'; c <= U'z'; ++c) {
        alphabet_.push_back(c);
        knownAscii_.set(c);
    }
    pending_.emplace(Prefix(), 1.0);
}

std::optional<QString> CompleteScheduler::next()
{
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

    std::vector<Prefix> rows;
    rows.reserve(static_cast<std::size_t>(outcome.townNames.size()));
    for (const QString& name : outcome.townNames)
        rows.push_back(FoldTownName(CleanTown(name)).toStdU32String());

    // Earlier cut-off pages first: this one is refined with the grown alphabet below.
    learnCharacters(rows);
    if (outcome.cutOff)
        refine(prefix, weight, rows);
    else
        covered_ += weight;
}

bool CompleteScheduler::isKnown(char32_t c) const
{
    return c < knownAscii_.size() ? knownAscii_.test(c) : knownOthers_.count(c) > 0;
}

void CompleteScheduler::learnCharacters(const std::vector<Prefix>& rows)
{
    for (const Prefix& row : rows) {
        for (char32_t c : row) {
            if (c == kWildcard || isKnown(c))
                continue;
            if (c < knownAscii_.size())
                knownAscii_.set(c);
            else
                knownOthers_.insert(c);
            alphabet_.push_back(c);
            for (const auto& [prefix, page] : cutOff_)
                if (Wanted(page, c))
                    pending_.emplace(prefix + c, 0.0);
        }
    }
}

bool CompleteScheduler::Wanted(const CutOffPage& page, char32_t c)
{
    return !page.ordered || c >= page.lastNext;
}

void CompleteScheduler::refine(const Prefix& prefix, double weight, const std::vector<Prefix>& rows)
{
    const quint64 hash = HashRows(rows);
    const bool matchesPrefix =
        std::all_of(rows.begin(), rows.end(), [&](const Prefix& row) { return StartsWith(row, prefix); });

    // The same page as the parent's, with rows that do not all match: the site
    // ignored the last character (a trimmed space, say). The parent's other
    // refinements cover this prefix; refining it would only repeat them.
    if (!matchesPrefix && !prefix.empty()) {
        const auto parent = cutOff_.find(prefix.substr(0, prefix.size() - 1));
        if (parent != cutOff_.end() && parent->second.rowsHash == hash) {
            covered_ += weight;
            return;
        }
    }
    if (prefix.size() >= kMaxPrefixLength) {
        // Every further refinement would as likely be cut off again: a site
        // that never narrows its answer would keep the search going forever.
        stoppedAt_ = prefix;
        pending_.clear();
        return;
    }

    CutOffPage page;
    page.rowsHash = hash;
    page.ordered = !rows.empty() && matchesPrefix && std::is_sorted(rows.begin(), rows.end());
    if (page.ordered) {
        const Prefix& last = rows.back();
        page.lastNext = last.size() > prefix.size() ? last[prefix.size()] : 0;
        if (page.lastNext == 0)
            unresolved_.push_back(prefix); // more towns of exactly this name than a page holds
    }
    cutOff_.emplace(prefix, page);

    // Each character has an equal share of the prefix's weight: the page
    // covers those before lastNext, the refinements the others.
    const double share = weight / static_cast<double>(alphabet_.size());
    std::size_t onPage = 0;
    for (char32_t c : alphabet_) {
        if (Wanted(page, c))
            pending_.emplace(prefix + c, share);
        else
            ++onPage;
    }
    covered_ += share * static_cast<double>(onPage);
}

bool CompleteScheduler::done() const
{
    return pending_.empty() && inFlight_.empty();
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
    // Searches in flight have not been reported: a restored run makes them again.
    std::map<Prefix, double> toSearch = pending_;
    for (const auto& [query, entry] : inFlight_)
        toSearch.insert(entry);

    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kStateMagic << quint32(alphabet_.size());
    for (char32_t c : alphabet_)
        out << quint32(c);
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
    return state;
}

bool CompleteScheduler::restoreState(const QByteArray& state)
{
    QDataStream in(state);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, count = 0;
    in >> magic;
    if (magic != kStateMagic)
        return false;

    CompleteScheduler restored;
    restored.alphabet_.clear();
    restored.knownAscii_.reset();
    restored.pending_.clear();
    auto readPrefix = [&in]() {
        QString text;
        in >> text;
        return text.toStdU32String();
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
        if (restored.isKnown(c))
            return false;
        restored.alphabet_.push_back(c);
        if (c < restored.knownAscii_.size())
            restored.knownAscii_.set(c);
        else
            restored.knownOthers_.insert(c);
    }
    if (!readCount(count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        Prefix prefix = readPrefix();
        double weight = 0;
        in >> weight;
        restored.pending_.emplace(std::move(prefix), weight);
    }
    if (!readCount(count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        Prefix prefix = readPrefix();
        CutOffPage page;
        quint32 lastNext = 0;
        in >> page.ordered >> lastNext >> page.rowsHash;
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
    if (in.status() != QDataStream::Ok || !in.atEnd() || restored.alphabet_.empty())
        return false;

    *this = std::move(restored);
    return true;
}

} // namespace kestrine
