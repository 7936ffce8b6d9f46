#include "harvest/run/SearchedCountries.h"

#include "platform/core/AppError.h"

namespace kestrine {

std::shared_ptr<CountrySearch> SearchedCountries::takeAhead(const QString& code,
                                                            const std::function<void(CountrySearch&)>& drop)
{
    std::shared_ptr<CountrySearch> country;
    if (all_.size() > 1 && all_[1]->code() == code && all_[1]->searchable()) {
        country = std::move(all_[1]);
        all_.erase(all_.begin() + 1);
    }
    dropAll(drop);
    return country;
}

std::shared_ptr<CountrySearch> SearchedCountries::ahead(const std::optional<QString>& code, const QString& name, const Maker& make)
{
    if (all_.size() > 1)
        return all_[1];
    if (!code)
        return nullptr;
    try {
        all_.push_back(make(*code));
        return all_.back();
    } catch (const AppError&) {
        all_.push_back(CountrySearch::Unsearchable(*code, name));
        return nullptr;
    }
}

void SearchedCountries::dropAll(const std::function<void(CountrySearch&)>& drop)
{
    for (const std::shared_ptr<CountrySearch>& country : all_)
        drop(*country);
    all_.clear();
}

} // namespace kestrine
