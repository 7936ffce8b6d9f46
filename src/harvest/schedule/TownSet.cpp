/*
 * Keeps one record per town name and position in a hash, and turns the set into text and back.
 * Adding settles repeated sightings at once, while sorting waits until the towns are handed out or
 * saved. Restoring passes each parsed line through the same add, so lines that repeat a town
 * settle just as live sightings do.
 */
#include "harvest/schedule/TownSet.h"

#include "harvest/rules/TownNameFolding.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace kestrine {
namespace {

constexpr int kFields = 7;

// Tab separates fields, newline ends a record: both (and the escape) are escaped.
void AppendEscaped(QByteArray& out, const QString& text)
{
    // Working on UTF-8 bytes is enough: the four escaped characters are ASCII, and no byte of a
    // multi-byte sequence has an ASCII value.
    for (char c : text.toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

bool Unescape(const QByteArray& field, QString& text)
{
    QByteArray raw;
    raw.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            raw += field[i];
            continue;
        }
        if (++i == field.size())
            return false;
        switch (field[i]) {
        case '\\': raw += '\\'; break;
        case 't': raw += '\t'; break;
        case 'n': raw += '\n'; break;
        case 'r': raw += '\r'; break;
        default: return false;
        }
    }
    text = QString::fromUtf8(raw);
    return true;
}

bool ReadNumber(const QByteArray& field, double& value)
{
    bool ok = false;
    value = field.toDouble(&ok);
    return ok;
}

} // namespace

size_t qHash(const TownSet::Key& key, size_t seed)
{
    return qHashMulti(seed, key.name, key.latitude, key.longitude);
}

bool TownSet::add(const TownRecord& town, bool* changed)
{
    auto it = towns_.find(Key{town.town, town.latitude, town.longitude});
    if (it == towns_.end()) {
        towns_.insert(Key{town.town, town.latitude, town.longitude}, town);
        if (changed)
            *changed = true;
        return true;
    }
    // Region decides and altitude only breaks a tie: a sighting with region "A" and altitude 300
    // replaces a stored "B" with 100. An equal pair replaces nothing and reports no change.
    const bool smaller = std::tie(town.region, town.altitude) < std::tie(it->region, it->altitude);
    if (smaller)
        *it = town;
    if (changed)
        *changed = smaller;
    return false;
}

QList<TownRecord> TownSet::ordered() const
{
    struct Entry {
        QString folded;
        const TownRecord* town;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(towns_.size()));
    for (const TownRecord& town : towns_)
        entries.push_back({FoldTownName(town.town), &town});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Name, latitude and longitude together are the hash key, so no two towns tie and the
        // unstable sort still has just one possible result.
        return std::tie(a.folded, a.town->latitude, a.town->longitude, a.town->town) <
               std::tie(b.folded, b.town->latitude, b.town->longitude, b.town->town);
    });
    QList<TownRecord> out;
    out.reserve(size());
    for (const Entry& entry : entries)
        out.append(*entry.town);
    return out;
}

QByteArray TownSet::Encode(const TownRecord& town)
{
    QByteArray line;
    // restoreState reads the fields by position, so this order and kFields must change together
    // with it.
    for (const QString* text : {&town.countryCode, &town.countryName, &town.region, &town.town}) {
        AppendEscaped(line, *text);
        line += '\t';
    }
    // 17 significant digits read back to the same double.
    line += QByteArray::number(town.latitude, 'g', 17) + '\t';
    line += QByteArray::number(town.longitude, 'g', 17) + '\t';
    line += QByteArray::number(town.altitude, 'g', 17) + '\n';
    return line;
}

QByteArray TownSet::saveState() const
{
    QByteArray state;
    for (const TownRecord& town : ordered())
        state += Encode(town);
    return state;
}

bool TownSet::restoreState(const QByteArray& state)
{
    // Filled aside and moved in at the end, so a bad line leaves the current towns untouched.
    TownSet restored;
    const QList<QByteArray> lines = state.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray& line = lines[n];
        // Splitting "a\nb\n" gives "a", "b" and an empty piece, which ends the loop here; an empty
        // state thus restores an empty set. An empty line elsewhere counts as one field and fails.
        if (line.isEmpty() && n == lines.size() - 1)
            break; // after the last newline
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != kFields)
            return false;
        TownRecord town;
        if (!Unescape(fields[0], town.countryCode) || !Unescape(fields[1], town.countryName) ||
            !Unescape(fields[2], town.region) || !Unescape(fields[3], town.town) ||
            !ReadNumber(fields[4], town.latitude) || !ReadNumber(fields[5], town.longitude) ||
            !ReadNumber(fields[6], town.altitude))
            return false;
        restored.add(town);
    }
    *this = std::move(restored);
    return true;
}

} // namespace kestrine
