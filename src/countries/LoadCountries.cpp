/*
 * Reads the country file once, then fills the list model from its items and the name map from its
 * names.
 */
#include "countries/LoadCountries.h"

namespace kestrine {

CountryFileRead LoadCountries(const QString& filePath, CountryListModel& lvwCountries,
                              CountryNameMap& CountryNames)
{
    CountryFileRead read = ReadCountryFile(filePath);
    lvwCountries.replaceAll(read.contents.items);
    CountryNames = read.contents.names;
    return read;
}

} // namespace kestrine
