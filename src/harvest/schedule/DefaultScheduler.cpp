#include "harvest/schedule/DefaultScheduler.h"

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

const QByteArray kStateTag = "default-1";
constexpr char16_t kFirstLetter = u'a';
constexpr char16_t kLastLetter = u'z';

void PushChildren(QList<QString>& stack, const QString& stem)
{
    for (char16_t letter = kLastLetter; letter >= kFirstLetter; --letter)
        stack.append(stem + QChar(letter));
}

bool IsPrefix(const QString& text)
{
    if (text.isEmpty() || text.size() > kMaxPrefixLength + 1)
        return false;
    for (const QChar c : text)
        if (c == u'*' || c == u'\n')
            return false;
    return true;
}

} // namespace

DefaultScheduler::DefaultScheduler()
{
    PushChildren(pending_, QString());
}

std::optional<QString> DefaultScheduler::next()
{
    if (!inFlight_.isEmpty() || pending_.isEmpty())
        return std::nullopt;
    inFlight_ = pending_.takeLast();
    lastGiven_ = inFlight_;
    return inFlight_ + u'*';
}

void DefaultScheduler::finished(const SearchOutcome& outcome)
{
    const QString stem = QString(outcome.query).remove(u'*');
    if (stem == inFlight_)
        inFlight_.clear();
    if (!emptyCutOff_.isEmpty() && !stem.startsWith(emptyCutOff_))
        emptyCutOff_.clear(); // the walk has left it
    if (!outcome.cutOff)
        return;
    if (outcome.rows.empty() && emptyCutOff_.isEmpty())
        emptyCutOff_ = stem;
    if (stem.size() < kMaxPrefixLength) {
        PushChildren(pending_, stem);
        return;
    }
    stoppedAt_ = outcome.query; // nothing longer is searched: the country cannot be completed
    // A site whose notice is not to be trusted: the refinements below a page
    // that listed no town can list none either (each matches a subset of it),
    // so a resume is spared them.
    if (!emptyCutOff_.isEmpty()) {
        pending_.removeIf([this](const QString& prefix) {
            return prefix.size() > emptyCutOff_.size() && prefix.startsWith(emptyCutOff_);
        });
        prunedAtStop_ = true;
    }
}

bool DefaultScheduler::done() const
{
    return inFlight_.isEmpty() && pending_.isEmpty();
}

QByteArray DefaultScheduler::saveState() const
{
    // One prefix a line, in the order they will be searched: a search in
    // flight has not finished, so it is searched again.
    QByteArray out = kStateTag;
    if (!inFlight_.isEmpty())
        out += '\n' + inFlight_.toUtf8();
    for (qsizetype i = pending_.size() - 1; i >= 0; --i)
        out += '\n' + pending_.at(i).toUtf8();
    return out;
}

bool DefaultScheduler::restoreState(const QByteArray& state)
{
    const QList<QByteArray> lines = state.split('\n');
    if (lines.isEmpty() || lines.first() != kStateTag)
        return false;
    QList<QString> pending;
    for (qsizetype i = lines.size() - 1; i >= 1; --i) {
        const QString prefix = QString::fromUtf8(lines.at(i));
        if (!IsPrefix(prefix))
            return false;
        pending.append(prefix);
    }
    pending_ = std::move(pending);
    inFlight_.clear();
    emptyCutOff_.clear();
    return true;
}

double DefaultScheduler::coveredShare() const
{
    // The prefixes still to search split up exactly what is not yet covered;
    // a prefix of n letters is 26^-n of the country.
    double open = 0;
    auto add = [&open](const QString& prefix) { open += std::pow(26.0, -double(prefix.size())); };
    if (!inFlight_.isEmpty())
        add(inFlight_);
    for (const QString& prefix : pending_)
        add(prefix);
    const double covered = 1.0 - open;
    return covered < 1e-12 ? 0.0 : std::min(covered, 1.0); // no rounding dust at the start
}

bool DefaultScheduler::seedNext() const
{
    return inFlight_.isEmpty() && !pending_.isEmpty() && pending_.last().size() == 1;
}

bool DefaultScheduler::inLastSeed() const
{
    return !lastGiven_.isEmpty() && lastGiven_.front() == kLastLetter;
}

QString DefaultScheduler::upcoming() const
{
    if (!inFlight_.isEmpty())
        return inFlight_ + u'*';
    return pending_.isEmpty() ? QString() : pending_.last() + u'*';
}

} // namespace kestrine
