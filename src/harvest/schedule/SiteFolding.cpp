/*
 * Turns town names into comparison keys and keeps the per-character record that decides how. A
 * character goes from startProbe() to settleProbe(), which marks it kept, folded or assumed, and
 * learnFromRow() can later turn an assumed one into a folded one. Accents that decompose share one
 * class status, used where a character has no record of its own. Keys are plain values, so one
 * made before a status changed may differ from one made after.
 */
#include "harvest/schedule/SiteFolding.h"

#include "harvest/rules/TownNameFolding.h"

#include <QDataStream>

#include <algorithm>

namespace kestrine {
namespace {

bool IsAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

SiteFolding::Key AsciiKey(const QString& text)
{
    // One UTF-16 unit becomes one code point, which is right only because callers check for ASCII
    // first.
    SiteFolding::Key key(static_cast<std::size_t>(text.size()), U'\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        key[static_cast<std::size_t>(i)] = c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c;
    }
    return key;
}

bool IsCodePoint(quint32 c)
{
    return c > 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

} // namespace

SiteFolding::Key SiteFolding::key(const QString& name) const
{
    if (IsAscii(name))
        return AsciiKey(name);
    Key key;
    // Composing after the case folding lets a letter written as base plus combining mark meet its
    // status as one character.
    const std::u32string folded = name.toCaseFolded().normalized(QString::NormalizationForm_C).toStdU32String();
    key.reserve(folded.size());
    for (char32_t c : folded) {
        if (c >= 0x80 && status(c) == Status::Mapped)
            key += ours(c);
        else
            key += c;
    }
    return key;
}

SiteFolding::Key SiteFolding::OursKey(const QString& name)
{
    return IsAscii(name) ? AsciiKey(name) : FoldTownName(name).toStdU32String();
}

const SiteFolding::CharInfo& SiteFolding::info(char32_t c) const
{
    auto it = infoCache_.find(c);
    if (it == infoCache_.end()) {
        const QString text = QString::fromUcs4(&c, 1);
        CharInfo info;
        info.ours = FoldTownName(text).toStdU32String();
        info.decomposes = text.normalized(QString::NormalizationForm_D).size() > text.size();
        // Map nodes stay put, so references returned earlier survive later insertions.
        it = infoCache_.emplace(c, std::move(info)).first;
    }
    return it->second;
}

bool SiteFolding::needsProbe(char32_t c) const
{
    // Recorded statuses are not looked at, so this stays true for a letter like ø after its own
    // probe has settled.
    return c >= 0x80 && ours(c) != std::u32string(1, c) && !(decomposing_ && info(c).decomposes);
}

std::optional<SiteFolding::Status> SiteFolding::status(char32_t c) const
{
    const auto it = statuses_.find(c);
    if (it != statuses_.end())
        return it->second;
    if (decomposing_ && c >= 0x80 && ours(c) != std::u32string(1, c) && info(c).decomposes)
        return decomposing_;
    return std::nullopt;
}

void SiteFolding::startProbe(char32_t c)
{
    statuses_[c] = Status::Probing;
}

char32_t SiteFolding::oursFirst(char32_t c) const
{
    const std::u32string& folded = ours(c);
    return folded.empty() ? 0 : folded.front();
}

SiteFolding::Status SiteFolding::settleProbe(char32_t c, const std::u32string& firstChars)
{
    // The site searched our folding of `c`: its rows start with that (or, where
    // ours drops the character, with whatever follows it).
    const char32_t folded = oursFirst(c);
    // Folding is tested first, so it wins when rows show both. If ours gives o for ø, first
    // characters "oø" mean Mapped, "ø" alone Own, and "p" or no rows Assumed. Where ours drops the
    // character, a row starting with anything else counts as folded.
    const bool folds = std::any_of(firstChars.begin(), firstChars.end(),
                                   [&](char32_t first) { return first != c && (folded == 0 || first == folded); });
    Status status = Status::Assumed;
    if (folds)
        status = Status::Mapped;
    else if (firstChars.find(c) != std::u32string::npos)
        status = Status::Own;
    statuses_[c] = status;
    // Only the first decisive accent sets the class; an Assumed result leaves it open.
    if (status != Status::Assumed && info(c).decomposes && !decomposing_)
        decomposing_ = status;
    return status;
}

std::optional<char32_t> SiteFolding::learnFromRow(const Key& rowKey, const Key& prefix)
{
    const auto at = std::mismatch(prefix.begin(), prefix.end(), rowKey.begin(), rowKey.end());
    // A row that starts with the whole prefix, or ends inside it, teaches nothing.
    if (at.first == prefix.end() || at.second == rowKey.end())
        return std::nullopt;
    auto foldsTo = [this](char32_t assumed, char32_t other) {
        const auto it = statuses_.find(assumed);
        return it != statuses_.end() && it->second == Status::Assumed && oursFirst(assumed) == other;
    };
    // Only the first difference counts, tried both ways round. For prefix "ør" and row "orsta", an
    // assumed ø that ours folds to o becomes Mapped.
    for (const auto& [assumed, other] : {std::pair(*at.second, *at.first), std::pair(*at.first, *at.second)}) {
        if (foldsTo(assumed, other)) {
            statuses_[assumed] = Status::Mapped;
            return assumed;
        }
    }
    return std::nullopt;
}

SiteFolding SiteFolding::settled() const
{
    SiteFolding out;
    out.adoptSettled(*this);
    return out;
}

void SiteFolding::adoptSettled(const SiteFolding& other)
{
    // The class comes first because the loop below skips accents once it is known.
    if (!decomposing_)
        decomposing_ = other.decomposing_;
    for (const auto& [c, status] : other.statuses_) {
        if (status != Status::Own && status != Status::Mapped)
            continue;
        // Once the class is known, an accent that decomposes follows it.
        if (decomposing_ && info(c).decomposes)
            continue;
        // An existing record stays, even one still probing or assumed.
        statuses_.emplace(c, status);
    }
}

bool SiteFolding::uncertain(char32_t c) const
{
    const auto it = statuses_.find(c);
    return it != statuses_.end() && (it->second == Status::Probing || it->second == Status::Assumed);
}

void SiteFolding::save(QDataStream& out) const
{
    // Statuses start at 1, which leaves 0 free to mean that the class is unknown.
    out << quint8(decomposing_ ? quint8(*decomposing_) : 0) << quint32(statuses_.size());
    for (const auto& [c, status] : statuses_)
        out << quint32(c) << quint8(status);
}

bool SiteFolding::restore(QDataStream& in, qsizetype maxCount)
{
    quint8 decomposing = 0;
    quint32 count = 0;
    in >> decomposing >> count;
    if (in.status() != QDataStream::Ok || count > quint64(maxCount) ||
        (decomposing != 0 && decomposing != quint8(Status::Own) && decomposing != quint8(Status::Mapped)))
        return false;
    // Must precede the loop: with a class set, needsProbe() is false for accents, and their saved
    // records would be refused.
    decomposing_.reset();
    std::map<char32_t, Status> statuses;
    for (quint32 i = 0; i < count; ++i) {
        quint32 c = 0;
        quint8 status = 0;
        in >> c >> status;
        if (in.status() != QDataStream::Ok || !IsCodePoint(c) || !needsProbe(c) ||
            status < quint8(Status::Probing) || status > quint8(Status::Assumed) ||
            !statuses.emplace(c, Status(status)).second)
            return false;
    }
    statuses_ = std::move(statuses);
    if (decomposing != 0)
        decomposing_ = Status(decomposing);
    return true;
}

} // namespace kestrine
