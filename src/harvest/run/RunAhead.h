#pragma once

// The next country's searches, made by connections that the current country
// leaves idle. Its order hands out searches and learns from their pages at
// once; everything else waits here, in memory, until the country begins: the
// pages (to be taken in the order they came, each with the order's state right
// after it), a failure, the order stopping. Nothing of it reaches the disk,
// the journal, the list or the counters before then, so an end of the run
// meanwhile loses nothing: a resume simply makes those searches again.

#include "harvest/files/HarvestJournal.h"
#include "harvest/fetch/SearchFetcher.h"
#include "harvest/run/CountryHarvest.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// What a country's order is after it has been given a search's page.
struct OrderAfter {
    std::optional<QString> stoppedAt; // the order cannot go on (SearchScheduler::stoppedAt)
    bool savesStateAtStop = false;
    QByteArray state;
    QString upcoming;
};

// Gives the order the search's page.
OrderAfter FeedOrder(SearchScheduler& order, const SearchResult& result);

class RunAhead {
public:
    // `entry`: the country's journal entry the order was made from (none: afresh).
    RunAhead(QString code, std::optional<JournalEntry> entry, CountryHarvest::Order order);

    const QString& code() const { return code_; }
    const std::optional<JournalEntry>& entry() const { return entry_; }

    // The next search to make; none while the order waits for a search in
    // flight, and for good once a search failed or the order stopped.
    std::optional<QString> next();
    void finished(const SearchResult& result);
    void failed(const SearchJob& job, const QString& reason);

    struct Page {
        SearchResult result;
        OrderAfter after;
    };
    struct Failure {
        SearchJob job;
        QString reason;
    };
    // What the country's begin takes over, once.
    CountryHarvest::Order takeOrder() { return std::move(order_); }
    std::vector<Page> takePages() { return std::move(pages_); }
    const std::optional<Failure>& failure() const { return failure_; }

private:
    bool held() const;

    QString code_;
    std::optional<JournalEntry> entry_;
    CountryHarvest::Order order_;
    std::vector<Page> pages_;
    std::optional<Failure> failure_;
};

} // namespace kestrine
