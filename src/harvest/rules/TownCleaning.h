#pragma once

#include <QString>

namespace kestrine {

// The town name of a result cell: line breaks removed, an "(alias for …)" tail
// dropped with the character before it, spaces trimmed.
QString CleanTown(const QString& cellText);

} // namespace kestrine
