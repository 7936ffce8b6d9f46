/*
 * Holds the towns as compact rows and builds text only when a cell is asked for. append puts town
 * names into one character pool and replaces country and region by ids; text follows those offsets
 * and ids back. Rows, pool, lists and indexes depend on each other, so they grow together and are
 * emptied together in clear. Views learn of changes through the insert, reset and dataChanged
 * signals.
 */
#include "harvest/model/ResultsModel.h"

#include "harvest/rules/NumberRules.h"

namespace kestrine {

namespace {
const char* const kHeaders[] = {"#", "Country", "Region (State)", "County (City)",
                                "Latitude", "Longitude", "Altitude"};
}

ResultsModel::ResultsModel(QObject* parent)
    : QAbstractTableModel(parent), separator_(SystemDecimalSeparator())
{
}

void ResultsModel::setDecimalSeparator(QChar separator)
{
    separator_ = separator;
    // Only the three number columns, which are adjacent, show the separator; with no rows there is
    // no valid index to report.
    if (!rows_.empty())
        emit dataChanged(index(0, Latitude), index(int(rows_.size()) - 1, Altitude));
}

// An id is the text's position in the list, so list and index must grow together and entries must
// keep their order. The first country gets 0, the next new one 1, and a repeat of the first gives
// 0 again.
quint32 ResultsModel::intern(QHash<QString, quint32>& index, QStringList& values, const QString& text)
{
    auto it = index.constFind(text);
    if (it != index.constEnd())
        return *it;
    const quint32 id = quint32(values.size());
    values.append(text);
    index.insert(text, id);
    return id;
}

void ResultsModel::append(const TownRecord& town)
{
    append(QList<TownRecord>{town});
}

void ResultsModel::append(const QList<TownRecord>& towns)
{
    if (towns.isEmpty())
        return;
    const int first = int(rows_.size());
    // The last row is inclusive: 3 towns added to 10 rows announce 10 to 12. An empty list has no
    // such range, hence the return above.
    beginInsertRows(QModelIndex(), first, first + int(towns.size()) - 1);
    for (const TownRecord& town : towns) {
        Row r;
        // An offset rather than a pointer, because the pool may move its characters when it grows.
        r.townOffset = quint32(townPool_.size());
        r.townLength = quint32(town.town.size());
        townPool_.insert(townPool_.end(), town.town.utf16(), town.town.utf16() + town.town.size());
        r.country = intern(countryIndex_, countries_, town.countryName);
        r.region = intern(regionIndex_, regions_, town.region);
        r.latitude = town.latitude;
        r.longitude = town.longitude;
        r.altitude = town.altitude;
        rows_.push_back(r);
    }
    endInsertRows();
}

void ResultsModel::clear()
{
    beginResetModel();
    // Swap with empties so that the memory of a large run is given back.
    std::deque<Row>().swap(rows_);
    std::vector<char16_t>().swap(townPool_);
    countries_.clear();
    countryIndex_.clear();
    regions_.clear();
    regionIndex_.clear();
    endResetModel();
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ResultsModel::text(int row, int column) const
{
    if (row < 0 || row >= int(rows_.size()))
        return {};
    const Row& r = rows_[size_t(row)];
    switch (column) {
    case Number:
        return QString::number(row + 1);
    case Country:
        return countries_.at(r.country);
    case Region:
        return regions_.at(r.region);
    case County:
        // Copies the characters, so the text outlives later growth of the pool.
        return QString(reinterpret_cast<const QChar*>(townPool_.data() + r.townOffset), r.townLength);
    case Latitude:
        return NumberText(r.latitude, separator_);
    case Longitude:
        return NumberText(r.longitude, separator_);
    case Altitude:
        return NumberText(r.altitude, separator_);
    default:
        return {};
    }
}

ResultsModel::Coordinates ResultsModel::coordinates(int row) const
{
    // A row out of range throws std::out_of_range here, whereas text gives an empty string.
    const Row& r = rows_.at(size_t(row));
    return {r.latitude, r.longitude, r.altitude, r.country};
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return text(index.row(), index.column());
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(kHeaders[section]);
    return {};
}

qint64 ResultsModel::memoryBytes() const
{
    // A deque block holds 512 bytes' worth of rows.
    const qint64 rowsPerBlock = qMax<qint64>(1, 512 / qint64(sizeof(Row)));
    // Rounds up to whole blocks: with 40-byte rows a block holds 12, so 13 rows count as 2 blocks,
    // 1024 bytes.
    qint64 bytes = (qint64(rows_.size()) + rowsPerBlock - 1) / rowsPerBlock * 512
        + qint64(townPool_.capacity() * sizeof(char16_t));
    for (const QString& s : countries_)
        bytes += s.capacity() * 2 + 16;
    for (const QString& s : regions_)
        bytes += s.capacity() * 2 + 16;
    return bytes;
}

} // namespace kestrine
