#pragma once

#include <QString>

namespace kestrine {

// Removes space characters (U+0020 only) at both ends.
QString TrimSpaces(const QString& text);

// The town name of a result cell: line breaks removed, an "(alias for …)" tail
// dropped with the character before it, spaces trimmed.
QString CleanTown(const QString& cellText);

} // namespace kestrine
