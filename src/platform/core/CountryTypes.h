#pragma once

#include <QMap>
#include <QString>
#include <Qt>

namespace kestrine {

// Item data role under which the country list model gives an entry's CountryCode
// (its key). The entry's name is Qt::DisplayRole, its tick Qt::CheckStateRole.
constexpr int CountryCodeRole = Qt::UserRole + 1;

// CountryNames: country code to country name.
using CountryNameMap = QMap<QString, QString>;

} // namespace kestrine
