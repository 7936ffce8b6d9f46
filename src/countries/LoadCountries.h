#pragma once

#include "countries/CountryFile.h"
#include "countries/CountryListModel.h"

namespace kestrine {

// Rebuilds the country list and the name map from the country file. A missing
// or unreadable file leaves both empty; the result's message says so, for the
// window to tell the user once.
CountryFileRead LoadCountries(const QString& filePath, CountryListModel& lvwCountries,
                              CountryNameMap& CountryNames);

} // namespace kestrine
