#pragma once

// The command line harvests only codes that its country file lists, so that a
// typing error ("lu", "LUX") is told before any search instead of giving an
// empty file.

#include "platform/core/CountryTypes.h"

#include <QString>
#include <QStringList>

namespace kestrine {

// The listed code that a given code most likely meant ("lu" -> "LU", "LUX" -> "LU"); empty when none.
QString CloseCountryCode(const QString& code, const CountryNameMap& listed);

// Why the codes cannot be harvested as given (each code the list lacks, with its
// close match), or an empty text when the list has them all.
QString UnlistedCodesMessage(const QStringList& codes, const CountryNameMap& listed, const QString& countryFile);

// Reads the country file and checks the codes against it; an empty text when they are all listed.
QString CheckCountryCodes(const QStringList& codes, const QString& countryFile);

} // namespace kestrine
