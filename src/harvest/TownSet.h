#pragma once

// The towns of one country in a complete harvest: each town once (same name,
// latitude and longitude = same town), given out in an order that does not
// depend on which search found a town first.

#include "harvest/TownRecord.h"

#include <QByteArray>
#include <QList>

#include <map>
#include <tuple>

namespace kestrine {

class TownSet {
public:
    // True when the record is a town not seen before. A second sighting of a
    // town keeps the smaller (region, altitude), so the kept record does not
    // depend on the order of the searches either.
    bool add(const TownRecord& town);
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

private:
    using Key = std::tuple<QString, double, double, QString>; // folded, latitude, longitude, name
    std::map<Key, TownRecord> towns_;
};

} // namespace kestrine
