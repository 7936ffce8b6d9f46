#pragma once

#include <QString>

namespace kestrine {

// A free name beside `path` for a file that is kept out of the way:
// "<path>.<why>-20261219-180512", then "-2", "-3" ... within the same second.
QString AsideName(const QString& path, const QString& why);

} // namespace kestrine
