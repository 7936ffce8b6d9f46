#pragma once

// The countries a run searches at a time, in the walk's order: the one begun
// last (its output detached once it has ended), then the next one while it
// is searched ahead.

#include "harvest/run/CountrySearch.h"

#include <functional>
#include <memory>
#include <vector>

namespace kestrine {

class SearchedCountries {
public:
    // The country begun, its output attached; none between countries.
    CountrySearch* begun() const { return !all_.empty() && all_.front()->begun() ? all_.front().get() : nullptr; }
    // The one begun last, also when it failed to begin or has ended; none before the first.
    CountrySearch* last() const { return all_.empty() ? nullptr : all_.front().get(); }
    // The next country, searched ahead; none when there is none yet.
    std::shared_ptr<CountrySearch> ahead() const { return all_.size() > 1 ? all_[1] : nullptr; }
    void addAhead(std::shared_ptr<CountrySearch> country) { all_.push_back(std::move(country)); }

    // `code` begins: the country searched ahead when it is that one and could
    // be made (else none); every other country is let go through `drop`.
    std::shared_ptr<CountrySearch> takeAhead(const QString& code,
                                             const std::function<void(CountrySearch&)>& drop);
    // The country that begins now, first of all.
    void begin(std::shared_ptr<CountrySearch> country) { all_.insert(all_.begin(), std::move(country)); }
    void dropAll(const std::function<void(CountrySearch&)>& drop);

private:
    std::vector<std::shared_ptr<CountrySearch>> all_;
};

} // namespace kestrine
