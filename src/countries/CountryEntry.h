#pragma once

#include <QList>
#include <QString>

namespace kestrine {

// One item of the country list: key = code, text = name, and its tick.
struct CountryEntry {
    QString code;
    QString name;
    bool ticked = false;

    friend bool operator==(const CountryEntry&, const CountryEntry&) = default;
};

using CountryEntryList = QList<CountryEntry>;

} // namespace kestrine
