#pragma once

// Readable test failure output for country entries.

#include "countries/CountryEntry.h"

#include <ostream>

namespace kestrine {

inline void PrintTo(const CountryEntry& entry, std::ostream* os)
{
    *os << '{' << entry.code.toStdString() << '=' << entry.name.toStdString()
        << (entry.ticked ? " ticked}" : "}");
}

} // namespace kestrine
