/*
 * Joins site address and country code into one page address.
 */
#include "harvest/fetch/SiteAddress.h"

#include <QUrl>

namespace kestrine {

QString SearchPageAddress(const QString& siteAddress, const QString& countryCode)
{
    QString base = siteAddress;
    while (base.endsWith(u'/'))
        base.chop(1);
    // A code "A&B" goes in as "A%26B" and stays one parameter.
    return base + QStringLiteral("/selecttown.asp?CountryID=")
        + QString::fromLatin1(QUrl::toPercentEncoding(countryCode)) + QStringLiteral("&loc=Unspecified");
}

} // namespace kestrine
