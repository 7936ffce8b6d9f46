#pragma once

#include <QString>

namespace kestrine {

// Removes space characters (U+0020 only) at both ends; tabs and line breaks stay.
QString TrimSpaces(const QString& text);

} // namespace kestrine
