#pragma once

#include <QString>

namespace kestrine {

// A town name as a town-lookup site compares it: lower case, accents dropped
// (Unicode decomposition), and the letters without a separable accent spelled
// out (ß→ss, æ→ae, ł→l …). The complete harvest learns the site's alphabet and
// checks the order of its rows with this key.
QString FoldTownName(const QString& name);

} // namespace kestrine
