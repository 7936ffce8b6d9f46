/*
 * Forwards each question to the country list model and keeps no copy, so the model must outlive
 * this object.
 */
#include "app/TickedCountries.h"

#include "countries/CountryListModel.h"

namespace kestrine {

int TickedCountries::count() const
{
    return model_.rowCount();
}

QString TickedCountries::code(int index) const
{
    return model_.code(index);
}

bool TickedCountries::ticked(int index) const
{
    return model_.isTicked(index);
}

} // namespace kestrine
