#include "harvest/run/CountryWalk.h"

#include "harvest/files/CountryFiles.h"

namespace kestrine {

CountryWalk::CountryWalk(const CountriesToVisit* countries, RunResume resume, const HarvestJournal& journal,
                         const CountryHarvest& harvest, const LinesOrigin& origin, const CountryNameMap* names,
                         Dropped dropped)
    : countries_(countries), resume_(resume), journal_(journal), harvest_(harvest), origin_(origin), names_(names),
      dropped_(std::move(dropped)), rows_(countries ? countries->count() : 0)
{
}

std::shared_ptr<CountrySearch> CountryWalk::make(const QString& code) const
{
    return CountrySearch::Make(harvest_, code, name(code), resumeEntry(code), origin_);
}

CountrySearch& CountryWalk::begin(const QString& code)
{
    std::shared_ptr<CountrySearch> country = searching_.takeAhead(code, dropped_);
    try {
        if (!country)
            country = make(code);
    } catch (...) {
        searching_.begin(CountrySearch::Unsearchable(code, name(code)));
        throw;
    }
    searching_.begin(country);
    return *country;
}

std::shared_ptr<CountrySearch> CountryWalk::ahead()
{
    std::optional<QString> code = upcoming();
    if (const CountrySearch* current = searching_.begun(); current && code == current->code())
        code.reset(); // a code ticked twice is searched again only in its turn
    return searching_.ahead(code, code ? name(*code) : QString(),
                            [this](const QString& upcoming) { return make(upcoming); });
}

bool CountryWalk::ticked(int row) const
{
    return countries_ && row < countries_->count() && countries_->ticked(row);
}

int CountryWalk::tickedCount() const
{
    int ticked = 0;
    for (int row = 0; row < rows_; ++row)
        ticked += this->ticked(row) ? 1 : 0;
    return ticked;
}

QStringList CountryWalk::tickedFileCodes() const
{
    QStringList codes;
    for (int row = 0; row < rows_; ++row)
        if (ticked(row) && IsPlainFileNameCode(countries_->code(row)))
            codes << countries_->code(row);
    return codes;
}

bool CountryWalk::finishedBefore(const QString& code) const
{
    return resume_ == RunResume::OnlyUnfinished && !journal_.entry(code);
}

std::optional<QString> CountryWalk::next(bool stopRequested)
{
    while (row_ < rows_) {
        const int row = row_++;
        if (!ticked(row))
            continue;
        if (stopRequested)
            break;
        const QString code = countries_->code(row);
        if (!IsPlainFileNameCode(code)) {
            skipped_ << code;
            continue;
        }
        if (!finishedBefore(code))
            return code;
    }
    return std::nullopt;
}

std::optional<QString> CountryWalk::upcoming() const
{
    for (int row = row_; row < rows_; ++row) {
        if (!ticked(row))
            continue;
        const QString code = countries_->code(row);
        if (IsPlainFileNameCode(code) && !finishedBefore(code))
            return code;
    }
    return std::nullopt;
}

std::optional<JournalEntry> CountryWalk::resumeEntry(const QString& code) const
{
    return resume_ == RunResume::No ? std::nullopt : journal_.entry(code);
}

} // namespace kestrine
