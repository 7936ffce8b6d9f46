#pragma once

// The two modes' harvests (CountryHarvest::Make gives them).

#include "harvest/run/CountryHarvest.h"
#include "harvest/schedule/SiteLearning.h"

#include <memory>

namespace kestrine {

// A fresh order of `mode`, learning nothing of a site: to read a journal's state.
std::unique_ptr<SearchScheduler> NewSchedulerOf(HarvestMode mode);

// The seeds a* to z*, one search at a time; every row is a line of the .part
// file, which becomes the country file as it is. A stop is tested before a
// seed and after the pause before a refinement; a stop within the last seed's
// walk ends that walk, so the country counts as done.
class DefaultHarvest final : public CountryHarvest {
public:
    explicit DefaultHarvest(LineFormer formLine) : CountryHarvest(std::move(formLine)) {}
    HarvestMode mode() const override { return HarvestMode::Default; }
    int connections() const override { return 1; }
    bool reuseForm() const override { return false; }
    std::unique_ptr<SearchScheduler> newScheduler() const override;
    std::unique_ptr<ModeCountry> newCountry() const override;
};

// Each town once, several searches in flight, a connection's search page
// form submitted again; the .part file holds the town set's records and the
// country file is written from the set in its fixed order.
class CompleteHarvest final : public CountryHarvest {
public:
    CompleteHarvest(int connections, LineFormer formLine)
        : CountryHarvest(std::move(formLine)), connections_(connections) {}
    HarvestMode mode() const override { return HarvestMode::Complete; }
    int connections() const override { return connections_; }
    bool reuseForm() const override { return true; }
    bool runsAhead() const override { return true; }
    std::unique_ptr<SearchScheduler> newScheduler() const override;
    std::unique_ptr<ModeCountry> newCountry() const override;

private:
    int connections_;
    // What the run's countries have shown of the site, for the next ones.
    std::shared_ptr<SiteLearning> site_ = std::make_shared<SiteLearning>();
};

} // namespace kestrine
