/*
 * Keeps a growing set of connections alike: each setter stores its value and passes it to the
 * connections that exist, and add() gives the stored values to one made later. Searches are handed
 * out among the first active_ connections, while stopping, counting and settings reach the surplus
 * ones too. The fetchers share the pacer, the town table shape and the reports by reference or
 * pointer, so these must outlive the connections.
 */
#include "harvest/fetch/ConnectionPool.h"

#include "platform/PageEngine.h"

namespace kestrine {

namespace {

// Used both for a new connection and for changed settings, so that the two cannot drift apart.
void Apply(const FetchSettings& settings, PageEngine& engine, SearchFetcher& fetcher)
{
    engine.setUserAgent(settings.userAgent);
    engine.setTimeoutMs(settings.pageTimeoutMs);
    fetcher.setLoadAttempts(settings.loadAttempts);
}

} // namespace

// The engine is declared before the fetcher that refers to it, so it is built first and destroyed
// last. Each connection lives on the heap, which keeps these references valid when the vector
// grows.
struct ConnectionPool::Connection {
    PageEngine engine;
    SearchFetcher fetcher;

    Connection(RunGate& gate, RequestPacer& pacer, const SearchReports& reports)
        : fetcher(engine, gate, pacer, reports)
    {
    }
};

ConnectionPool::ConnectionPool(RunGate& gate, SearchReports reports) : gate_(gate), reports_(std::move(reports))
{
    add();
}

// Defined here because destroying the vector needs the complete Connection type, which the header
// only declares.
ConnectionPool::~ConnectionPool() = default;

// A new setter that stores a value for the connections needs its counterpart here, or connections
// made later would lack it.
void ConnectionPool::add()
{
    auto& connection = *connections_.emplace_back(std::make_unique<Connection>(gate_, pacer_, reports_));
    SearchFetcher& fetcher = connection.fetcher;
    fetcher.setSiteAddress(siteAddress_);
    fetcher.setReuseForm(reuseForm_);
    fetcher.setTownTableShape(&townTable_);
    // While no pause has been set, the fetcher keeps its own default.
    if (retryPauseMs_)
        fetcher.setRetryPauseMs(*retryPauseMs_);
    Apply(fetchSettings_, connection.engine, fetcher);
    if (reports_.requestEnded)
        QObject::connect(&connection.engine, &PageEngine::requestEnded, &connection.engine, reports_.requestEnded);
}

// Never removes a connection: going from 4 to 2 leaves four in place, of which the last two finish
// what they are doing but are offered no new search.
void ConnectionPool::setActive(int connections)
{
    active_ = qMax(1, connections);
    while (int(connections_.size()) < active_)
        add();
}

void ConnectionPool::setSiteAddress(const QString& address)
{
    siteAddress_ = address;
    for (auto& connection : connections_)
        connection->fetcher.setSiteAddress(address);
}

void ConnectionPool::setReuseForm(bool reuse)
{
    reuseForm_ = reuse;
    for (auto& connection : connections_)
        connection->fetcher.setReuseForm(reuse);
}

void ConnectionPool::setFetchSettings(const FetchSettings& settings)
{
    fetchSettings_ = settings;
    for (auto& connection : connections_)
        Apply(settings, connection->engine, connection->fetcher);
}

void ConnectionPool::setRetryPauseMs(int ms)
{
    retryPauseMs_ = ms;
    for (auto& connection : connections_)
        connection->fetcher.setRetryPauseMs(ms);
}

std::optional<int> ConnectionPool::idleConnection() const
{
    for (int n = 0; n < active_; ++n)
        if (connections_[std::size_t(n)]->fetcher.idle())
            return n;
    return std::nullopt;
}

// Looks beyond the active connections, since a surplus one may still be finishing a search from
// before the number was lowered.
bool ConnectionPool::allIdle() const
{
    for (const auto& connection : connections_)
        if (!connection->fetcher.idle())
            return false;
    return true;
}

// The idle test is needed because a fetcher keeps its last job after the search has ended. A
// country that no longer exists locks to null and so matches nothing.
int ConnectionPool::busyWith(const CountrySearch& country) const
{
    int busy = 0;
    for (const auto& connection : connections_)
        if (!connection->fetcher.idle() && connection->fetcher.job().country.lock().get() == &country)
            ++busy;
    return busy;
}

// The job names its connection by index; an index out of range throws here.
void ConnectionPool::start(const SearchJob& job)
{
    connections_.at(std::size_t(job.connection))->fetcher.start(job);
}

// A fetcher that waits on its timer reports stopped within this call; one that is loading a page
// does so when its load ends.
void ConnectionPool::interruptAll()
{
    for (auto& connection : connections_)
        connection->fetcher.interrupt();
}

void ConnectionPool::abandonAll()
{
    for (auto& connection : connections_)
        connection->fetcher.abandon();
}

void ConnectionPool::abandon(const CountrySearch& country)
{
    for (auto& connection : connections_)
        if (!connection->fetcher.idle() && connection->fetcher.job().country.lock().get() == &country)
            connection->fetcher.abandon();
}

qint64 ConnectionPool::requests() const
{
    qint64 requests = 0;
    for (const auto& connection : connections_)
        requests += connection->fetcher.requests();
    return requests;
}

void ConnectionPool::resetRequests()
{
    for (auto& connection : connections_)
        connection->fetcher.resetRequests();
}

void ConnectionPool::beginRun(int connections, const QString& siteAddress, bool reuseForm)
{
    setActive(connections);
    setSiteAddress(siteAddress);
    setReuseForm(reuseForm);
    resetRequests();
    forgetTownTable();
}

PageEngine& ConnectionPool::engine(int connection)
{
    return connections_.at(std::size_t(connection))->engine;
}

} // namespace kestrine
