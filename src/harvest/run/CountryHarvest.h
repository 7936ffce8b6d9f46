#pragma once

// One harvest mode's rules for a run: how many searches at once, whether a
// search page's form is submitted again, whether idle connections search the
// next country ahead, and each country's order and towns (ModeCountry). The
// countries themselves are CountrySearch objects; the run walks them.

#include "harvest/run/HarvestMode.h"
#include "harvest/run/ModeCountry.h"
#include "harvest/schedule/SearchScheduler.h"

#include <QString>

#include <memory>

namespace kestrine {

struct JournalEntry;

class CountryHarvest {
public:
    // The harvest of `mode`; `connections` is asked of the modes that search
    // several prefixes at once.
    static std::unique_ptr<CountryHarvest> Make(HarvestMode mode, int connections, LineFormer formLine);
    // Why `mode` cannot continue the country of `entry` (begun by the other
    // mode, or its searches unreadable); empty when it can, so that a front
    // end can say so before a run begins.
    static QString ContinueProblem(const JournalEntry& entry, HarvestMode mode);
    // The text of a journal's search state that `mode` cannot continue.
    static QString CannotContinue(const QString& code, const QByteArray& state, HarvestMode mode);
    virtual ~CountryHarvest();

    virtual HarvestMode mode() const = 0;
    // Searches in flight at most, and whether a search may submit again the
    // form of the search page its connection loaded for the country.
    virtual int connections() const = 0;
    virtual bool reuseForm() const = 0;
    // Whether idle connections may start the next country's searches while
    // the current one has none to hand out.
    virtual bool runsAhead() const { return false; }
    // The order of a country not yet begun.
    virtual std::unique_ptr<SearchScheduler> newScheduler() const = 0;
    // A country's order and towns, fresh.
    virtual std::unique_ptr<ModeCountry> newCountry() const = 0;

protected:
    explicit CountryHarvest(LineFormer formLine) : formLine_(std::move(formLine)) {}
    const LineFormer& formLine() const { return formLine_; }

private:
    LineFormer formLine_;
};

} // namespace kestrine
