#pragma once

// The run's connections: each one a page engine of its own and the fetcher
// that drives it, all alike, sharing one request pacer. The connections report
// to the run themselves, through the reports the pool is given; every end of a
// search carries its job, so that the run knows which search ended.

#include "harvest/fetch/RequestPacer.h"
#include "harvest/fetch/SearchFetcher.h"
#include "platform/PageEngine.h"

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class ConnectionPool {
public:
    // Starts with one connection.
    ConnectionPool(RunGate& gate, SearchReports reports);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // How many connections take searches from now on (at least one); more
    // are made as needed and kept for later runs.
    void setActive(int connections);

    void setSiteAddress(const QString& address);
    void setReuseForm(bool reuse);
    void setRetryPauseMs(int ms);
    void setRequestIntervalMs(int ms) { pacer_.setIntervalMs(ms); }
    void setFetchSettings(const FetchSettings& settings);

    // An idle active connection, the first one first; none when all are busy.
    std::optional<int> idleConnection() const;
    bool allIdle() const;
    // Searches of the country in flight.
    int busyWith(const CountrySearch& country) const;
    // Starts the job on its connection, which must be idle.
    void start(const SearchJob& job);
    // Ends every load or wait at once; each search then reports stopped.
    void interruptAll();
    // Ends every search without a report (the run has ended).
    void abandonAll();
    // Ends the country's searches without a report.
    void abandon(const CountrySearch& country);

    // The site's town table as the connections learn it; forgotten at the start of a run.
    void forgetTownTable() { townTable_.forget(); }

    // Requests of the active connections since the last reset.
    qint64 requests() const;
    void resetRequests();
    // A run begins: how many connections, which site, whether forms are
    // submitted again; requests counted and the town table learned anew.
    void beginRun(int connections, const QString& siteAddress, bool reuseForm);

    // The page engine of a connection (the window keeps the first one's page blank).
    PageEngine& engine(int connection);

private:
    struct Connection;
    void add();

    RunGate& gate_;
    const SearchReports reports_; // the fetchers hold it by reference
    RequestPacer pacer_;
    TownTableShape townTable_;
    std::vector<std::unique_ptr<Connection>> connections_;
    int active_ = 1;
    QString siteAddress_;
    bool reuseForm_ = false;
    std::optional<int> retryPauseMs_;
    FetchSettings fetchSettings_;
};

} // namespace kestrine
