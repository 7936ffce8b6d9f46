#pragma once

#include <QString>

namespace kestrine {

// The site's search page for a country: base address, "/selecttown.asp",
// the percent-encoded code as CountryID, and loc=Unspecified.
QString SearchPageAddress(const QString& siteAddress, const QString& countryCode);

} // namespace kestrine
