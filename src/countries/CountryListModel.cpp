/*
 * Presents a list of countries as a flat, tickable Qt list. The entries themselves hold the ticks,
 * and view edits, row clicks and program calls change them through a few shared setters, which
 * tell attached views with dataChanged; replacing the list goes through a model reset instead.
 * Rows outside the list are ignored or answer with an empty value.
 */
#include "countries/CountryListModel.h"

#include <algorithm>

namespace kestrine {

CountryListModel::CountryListModel(QObject* parent) : QAbstractListModel(parent) {}

int CountryListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, and Qt asks with a valid parent to find that out.
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant CountryListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CountryEntry& entry = entries_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.name;
    case Qt::CheckStateRole:
        return entry.ticked ? Qt::Checked : Qt::Unchecked;
    case CountryCodeRole:
        return entry.code;
    default:
        return {};
    }
}

bool CountryListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Only Qt::Checked ticks, so a partial state unticks. The answer is true even when the tick
    // already had that value and no signal went out.
    setTicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags CountryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (userCheckable_)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant CountryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("Country");
    return {};
}

QHash<int, QByteArray> CountryListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(CountryCodeRole, "code");
    return names;
}

void CountryListModel::replaceAll(const CountryEntryList& entries)
{
    beginResetModel();
    entries_ = entries;
    // The ticks of the incoming entries are dropped inside the reset, so views do not see them.
    for (CountryEntry& entry : entries_)
        entry.ticked = false;
    endResetModel();
}

void CountryListModel::selectAll() { setAllTicks(true); }

void CountryListModel::selectNone() { setAllTicks(false); }

void CountryListModel::toggle(int row)
{
    if (row >= 0 && row < entries_.size())
        setTicked(row, !entries_.at(row).ticked);
}

void CountryListModel::setTicked(int row, bool ticked)
{
    // Returning early on an unchanged tick keeps dataChanged to real changes.
    if (row < 0 || row >= entries_.size() || entries_.at(row).ticked == ticked)
        return;
    entries_[row].ticked = ticked;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::CheckStateRole});
}

bool CountryListModel::isTicked(int row) const
{
    return row >= 0 && row < entries_.size() && entries_.at(row).ticked;
}

QString CountryListModel::code(int row) const
{
    return row >= 0 && row < entries_.size() ? entries_.at(row).code : QString();
}

int CountryListModel::tickedCount() const
{
    return int(std::count_if(entries_.cbegin(), entries_.cend(),
                             [](const CountryEntry& entry) { return entry.ticked; }));
}

void CountryListModel::setUserCheckable(bool checkable)
{
    if (checkable == userCheckable_)
        return;
    userCheckable_ = checkable;
    // No role list is given, which tells views that anything may have changed; item flags have no
    // role of their own to name.
    if (!entries_.isEmpty())
        emit dataChanged(index(0), index(int(entries_.size()) - 1));
}

void CountryListModel::setAllTicks(bool ticked)
{
    // With no rows, the range below would end at row -1. One signal covers the whole list, so
    // ticking 200 countries sends one dataChanged instead of 200.
    if (entries_.isEmpty())
        return;
    for (CountryEntry& entry : entries_)
        entry.ticked = ticked;
    emit dataChanged(index(0), index(int(entries_.size()) - 1), {Qt::CheckStateRole});
}

} // namespace kestrine
