#pragma once

// How far the site folds the characters of town names, learned from its
// answers. Sites differ: some spell out ß ø æ ł as ours does, some only drop
// accents that decompose, some keep every accent. A character our folding
// would change is searched as itself until its probe, the search for that
// character alone, has shown how the site treats it: rows that start with the
// character our folding gives it mean the site folds it so.
//
// Sites drop accents that decompose all alike, or keep them all: the first
// probe of such a character that shows either settles every other one, so
// the scheduler probes one at a time. Letters that do not decompose (ł ø ß æ
// …) are probed one by one.
//
// Keys are case folded and composed (NFC); characters the site has shown it
// folds are replaced by our folding of them.

#include <QString>

#include <map>
#include <optional>
#include <string>

class QDataStream;

namespace kestrine {

class SiteFolding {
public:
    using Key = std::u32string;

    enum class Status : quint8 {
        Probing = 1, // its probe is pending or in flight
        Own = 2,     // the probe showed rows starting with it: the site keeps it
        Mapped = 3,  // the probe showed rows starting with our folding of it
        Assumed = 4, // the probe showed neither: kept, but a row's place may follow our folding
    };

    // A cleaned town name (or query text) as the site compares it, as far as learned.
    Key key(const QString& name) const;
    // The name as our folding compares it.
    static Key OursKey(const QString& name);

    // Our folding would change this character, so the site's treatment must be learned.
    bool needsProbe(char32_t c) const;
    std::optional<Status> status(char32_t c) const;
    void startProbe(char32_t c);
    // The probe for `c` came back with rows keyed `firstChars` (each row's first
    // key character): decides and returns the character's status.
    Status settleProbe(char32_t c, const std::u32string& firstChars);
    // A row keyed `rowKey` came back for `prefix`. Where they differ, an assumed
    // character on one side and our folding of it on the other show that the
    // site folds it: returns that character, now mapped.
    std::optional<char32_t> learnFromRow(const Key& rowKey, const Key& prefix);
    // Whether the site may still fold `c` the way ours does (its key is not certain).
    bool uncertain(char32_t c) const;
    // An accent that decomposes: the site treats it as it treats every other one.
    bool decomposes(char32_t c) const { return info(c).decomposes; }
    // How the site treats accents that decompose, once a probe showed it.
    std::optional<Status> decomposingStatus() const { return decomposing_; }
    // Drops what is recorded of `c` alone: a probe that waited for the class.
    void forget(char32_t c) { statuses_.erase(c); }
    // Our folding's first character for `c` (0 when ours drops it).
    char32_t oursFirst(char32_t c) const;

    const std::map<char32_t, Status>& statuses() const { return statuses_; }

    // What probes settled (kept or folded, and the accents' class), without
    // what is still probing or assumed: what holds for every country of the site.
    SiteFolding settled() const;
    // Takes over what `other` settled and this folding has not.
    void adoptSettled(const SiteFolding& other);

    void save(QDataStream& out) const;
    // False when the stream holds no valid folding (a damaged state).
    bool restore(QDataStream& in, qsizetype maxCount);

private:
    struct CharInfo {
        std::u32string ours; // our folding of the character
        bool decomposes = false; // an accent that decomposes: its class is settled at once
    };
    const CharInfo& info(char32_t c) const;
    const std::u32string& ours(char32_t c) const { return info(c).ours; }

    std::map<char32_t, Status> statuses_;
    std::optional<Status> decomposing_; // how the site treats accents that decompose, once a probe showed it
    mutable std::map<char32_t, CharInfo> infoCache_;
};

} // namespace kestrine
