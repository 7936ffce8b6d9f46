#pragma once

#include "harvest/rules/TownRecord.h"

#include <QChar>
#include <QString>

namespace kestrine {

// The three preset templates; the first is also the default OutputFormat.
inline const QString kDefaultFormat =
    QStringLiteral("%Country%|%Region%|%County%|%Latitude%|%Longitude%|%Altitude%");
inline const QString kCsvFormat = QStringLiteral(
    "\"%Country%\",\"%Region%\",\"%County%\",\"%Latitude%\",\"%Longitude%\",\"%Altitude%\"");
inline const QString kTabFormat =
    QStringLiteral("%Country%\t%Region%\t%County%\t%Latitude%\t%Longitude%\t%Altitude%");

// The output line of a town (without its line end). The placeholders are
// replaced one kind after another in a fixed order, so a value put in early is
// scanned by the later replacements.
QString FormOutputLine(const QString& outputFormat, const TownRecord& town, QChar decimalSeparator);

} // namespace kestrine
