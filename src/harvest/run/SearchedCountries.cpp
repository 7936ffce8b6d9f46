/*
 * Both methods leave the list empty; a country taken from second place is listed again once the
 * caller passes it to begin().
 */
#include "harvest/run/SearchedCountries.h"

namespace kestrine {

std::shared_ptr<CountrySearch> SearchedCountries::takeAhead(const QString& code,
                                                            const std::function<void(CountrySearch&)>& drop)
{
    std::shared_ptr<CountrySearch> country;
    if (all_.size() > 1 && all_[1]->code() == code && all_[1]->searchable()) {
        country = std::move(all_[1]);
        // The move left a null pointer in this slot, which dropAll below would dereference.
        all_.erase(all_.begin() + 1);
    }
    dropAll(drop);
    return country;
}

void SearchedCountries::dropAll(const std::function<void(CountrySearch&)>& drop)
{
    for (const std::shared_ptr<CountrySearch>& country : all_)
        drop(*country);
    all_.clear();
}

} // namespace kestrine
