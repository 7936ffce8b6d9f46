#include "harvest/run/RunAhead.h"

namespace kestrine {

OrderAfter FeedOrder(SearchScheduler& order, const SearchResult& result)
{
    SearchOutcome outcome;
    outcome.query = result.job.query;
    for (const ResultRow& row : result.rows.rows)
        outcome.townNames << row.townCell;
    // A row of four cells or fewer ends the search: no scroll and no refinement.
    if (!result.rows.endedEarly)
        outcome.cutOff = result.cutOffNotice;
    order.finished(outcome);
    return {order.stoppedAt(), order.savesStateAtStop(), order.saveState(), order.upcoming()};
}

RunAhead::RunAhead(QString code, std::optional<JournalEntry> entry, CountryHarvest::Order order)
    : code_(std::move(code)), entry_(std::move(entry)), order_(std::move(order))
{
}

bool RunAhead::held() const
{
    // The country fails when it begins: nothing more of it is worth searching.
    return failure_ || (!pages_.empty() && pages_.back().after.stoppedAt);
}

std::optional<QString> RunAhead::next()
{
    if (held() || !order_.scheduler)
        return std::nullopt;
    return order_.scheduler->next();
}

void RunAhead::finished(const SearchResult& result)
{
    if (held() || !order_.scheduler)
        return;
    pages_.push_back({result, FeedOrder(*order_.scheduler, result)});
}

void RunAhead::failed(const SearchJob& job, const QString& reason)
{
    if (!held())
        failure_ = Failure{job, reason};
}

} // namespace kestrine
