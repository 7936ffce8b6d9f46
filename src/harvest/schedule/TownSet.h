#pragma once

// The towns of one country in a complete harvest: each town once (same name,
// latitude and longitude = same town), given out in an order that does not
// depend on which search found a town first.

#include "harvest/rules/TownRecord.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace kestrine {

class TownSet {
public:
    // True when the record is a town not seen before. A second sighting of a
    // town keeps the smaller (region, altitude), so the kept record does not
    // depend on the order of the searches either.
    // changed (when given) tells whether the set now holds this record.
    bool add(const TownRecord& town, bool* changed = nullptr);
    qsizetype size() const { return static_cast<qsizetype>(towns_.size()); }

    // By folded name, then latitude, longitude and the name as written.
    QList<TownRecord> ordered() const;

    // One line per town, so that lines appended as towns arrive (Encode of
    // each new town) form a valid state too: the country's partial file can
    // hold them, flushed after every search, and a resumed run reads it back.
    static QByteArray Encode(const TownRecord& town);
    QByteArray saveState() const;
    // False (and the set unchanged) when a line cannot be read.
    bool restoreState(const QByteArray& state);

    struct Key {
        QString name;
        double latitude;
        double longitude;
        bool operator==(const Key&) const = default;
    };

private:
    // Found by hash while towns arrive; put in order once, when given out.
    QHash<Key, TownRecord> towns_;
};

size_t qHash(const TownSet::Key& key, size_t seed = 0);

} // namespace kestrine
