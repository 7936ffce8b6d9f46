/*
 * Steps through the rows of the country list with one cursor, row_, which only next() moves;
 * upcoming() scans from the same place and leaves it there. HarvestRun passes the code from next()
 * to begin(), which takes over the search already made ahead for it or makes a new one. While that
 * country is searched, ahead() prepares the one upcoming() finds, for connections left idle.
 */
#include "harvest/run/CountryWalk.h"

#include "harvest/files/CountryFiles.h"
#include "platform/core/AppError.h"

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
    if (std::shared_ptr<CountrySearch> ahead = searching_.ahead())
        return ahead;
    const std::optional<QString> code = upcoming();
    const CountrySearch* current = searching_.begun();
    if (!code || (current && *code == current->code()))
        return nullptr; // a code ticked twice is searched again only in its turn
    try {
        searching_.addAhead(make(*code));
    } catch (const AppError&) {
        // Never searched ahead: made again when it begins, which then says why it cannot be.
        searching_.addAhead(CountrySearch::Unsearchable(*code, name(*code)));
        return nullptr;
    }
    return searching_.ahead();
}

bool CountryWalk::ticked(int row) const
{
    // rows_ is the count taken at construction, so the row is checked against the present count
    // too: a row the list has since lost counts as not ticked.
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
    // A missing journal entry is what marks a country as finished, and it matters only under
    // OnlyUnfinished.
    return resume_ == RunResume::OnlyUnfinished && !journal_.entry(code);
}

std::optional<QString> CountryWalk::next(bool stopRequested)
{
    while (row_ < rows_) {
        // The cursor moves on before the row is judged, so no row is given twice: if row 0 is
        // unticked and row 1 is given, the next call starts at row 2.
        const int row = row_++;
        if (!ticked(row))
            continue;
        // Tested before the code is read, so a stopped walk adds nothing more to skipped_.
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
        // The same tests as in next(), but skipped_ is left alone: an unusable code is noted once,
        // when next() reaches it.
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
