#pragma once

#include "harvest/run/CountriesToVisit.h"

namespace kestrine {

class CountryListModel;

// The window's country list as the run walks it: asked row by row when the
// walk reaches it, so a box ticked or cleared during the run still counts.
class TickedCountries final : public CountriesToVisit {
public:
    explicit TickedCountries(const CountryListModel& model) : model_(model) {}

    int count() const override;
    QString code(int index) const override;
    bool ticked(int index) const override;

private:
    const CountryListModel& model_;
};

} // namespace kestrine
