#include "harvest/run/CountryWalk.h"

#include "harvest/files/CountryFiles.h"

namespace kestrine {

CountryWalk::CountryWalk(const CountriesToVisit* countries, RunResume resume, const HarvestJournal& journal)
    : countries_(countries), resume_(resume), journal_(journal), rows_(countries ? countries->count() : 0)
{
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
