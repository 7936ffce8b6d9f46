/*
 * Serves each code both as the shown text and under CountryCodeRole, and reports every row as
 * checked; rows outside the list give an empty value.
 */
#include "harvest/model/TickedCountryList.h"

#include "platform/core/CountryTypes.h"

namespace kestrine {

QVariant TickedCountryList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= codes_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case CountryCodeRole:
        return codes_.at(index.row());
    case Qt::CheckStateRole:
        return int(Qt::Checked);
    default:
        return {};
    }
}

} // namespace kestrine
