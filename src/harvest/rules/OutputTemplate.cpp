#include "harvest/rules/OutputTemplate.h"

#include "harvest/rules/NumberRules.h"

namespace kestrine {

QString FormOutputLine(const QString& outputFormat, const TownRecord& town, QChar decimalSeparator)
{
    QString line = outputFormat;
    line.replace(QStringLiteral("%Country%"), town.countryCode);
    line.replace(QStringLiteral("%Region%"), town.region);
    line.replace(QStringLiteral("%County%"), town.town);
    line.replace(QStringLiteral("%Latitude%"), NumberText(town.latitude, decimalSeparator));
    line.replace(QStringLiteral("%Longitude%"), NumberText(town.longitude, decimalSeparator));
    line.replace(QStringLiteral("%Altitude%"), NumberText(town.altitude, decimalSeparator));
    return line;
}

} // namespace kestrine
