#pragma once

// One connection's searches. A search loads the site's search page, fills in
// and submits its first form and reads the result page; everything between is
// a completion of the page engine or a timer, never a wait inside a call.
// Where the harvest allows it, a connection keeps the search page it loaded for
// a country and submits a fresh copy of its form for the next searches there.
// The run's checkpoints (a stop request, a pause) are asked through RunGate
// after each page load, in the places the town search has always had them.

#include "harvest/fetch/FetchSettings.h"
#include "harvest/fetch/RequestPacer.h"
#include "harvest/rules/ResultRows.h"
#include "harvest/rules/TownTableShape.h"
#include "platform/PageEngine.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace kestrine {

// What a fetcher needs of the run around it.
class RunGate {
public:
    virtual ~RunGate() = default;
    virtual bool StopRequested() const = 0;
    // Calls go() at once when the run is not paused (or a stop is pending),
    // else when the pause ends or a stop is requested.
    virtual void WhenNotPaused(std::function<void()> go) = 0;
};

// One search as the run hands it to a connection; every end of the search
// carries it back, so that the run knows which search ended where.
class CountrySearch;

struct SearchJob {
    QString countryCode;
    QString query;
    int connection = 0; // the connection's place in the run's pool
    // The country the search is made for; gone when the run has dropped it.
    std::weak_ptr<CountrySearch> country;
};

// What one search gave.
struct SearchResult {
    SearchJob job;
    ResultRows rows;
    bool cutOffNotice = false; // the body markup holds the notice after its first character
};

// What the run hears from its connections, called straight from the fetcher
// (or the engine) where it happens; a report left empty is not made.
struct SearchReports {
    std::function<void(const SearchResult& result)> finished;
    std::function<void(const SearchJob& job)> stopped; // a checkpoint saw the stop request
    std::function<void(const SearchJob& job, const QString& reason)> failed;
    // The site asked to be left alone until then (Retry-After); empty when the wait is over.
    std::function<void(const QDateTime& until)> waitingUntil;
    // Each request of a connection's engine as it ended (the pool hands it on).
    std::function<void(const PageRequestRecord& record)> requestEnded;
};

class SearchFetcher : public QObject {
    Q_OBJECT
public:
    // The reports are the caller's and outlive the fetcher.
    SearchFetcher(PageEngine& engine, RunGate& gate, RequestPacer& pacer, const SearchReports& reports,
                  QObject* parent = nullptr);
    ~SearchFetcher() override;

    void setSiteAddress(const QString& address);
    // First pause before a failed page load is tried again; the second is twice
    // as long. Kept within 0 to kLongestRetryPauseMs.
    void setRetryPauseMs(int ms);
    static constexpr int kLongestRetryPauseMs = 60 * 1000;
    // Tries of a page load that fails (at least one) before the search fails.
    void setLoadAttempts(int attempts) { loadAttempts_ = qMax(1, attempts); }

    // Whether a search may submit the form of the search page this connection
    // loaded before for the same country, instead of loading that page again.
    // A page is kept per country, for the last kKeptCountries countries the
    // connection searched (the current one and the one the run works ahead on).
    void setReuseForm(bool reuse);
    static constexpr int kKeptCountries = 2;
    // What the site's town table looks like, shared by the connections of a
    // run; the fetcher's own when none is given.
    void setTownTableShape(TownTableShape* shape) { shape_ = shape ? shape : &ownShape_; }
    // Requests started since the last reset (page loads and form submissions).
    qint64 requests() const { return requests_; }
    void resetRequests() { requests_ = 0; }

    // Starts one search; the fetcher must be idle.
    void start(const SearchJob& job);
    // Ends a load or a wait in progress at once; the search then reports stopped.
    void interrupt();
    // Ends a search in progress without a report (the run has ended).
    void abandon();
    bool idle() const { return step_ == Step::Idle; }
    // The search in progress, or the last one.
    const SearchJob& job() const { return job_; }

private:
    enum class Step { Idle, Pacing, SearchPage, ResultPage, Waiting };
    void loadSearchPage();
    void loadFinished(quint64 search);
    void searchPageLoaded();
    void resultPageLoaded();
    // Submits the kept search page's form again; false when it cannot.
    bool replaySearchPage();
    // Fills in and submits the document's search form; false when it has none.
    bool submitSearch(const HtmlDocument& document, bool reused);
    void fallBackToSearchPage();
    // A search page as loaded for a country, its fields never filled in.
    struct KeptPage {
        QString country;
        HtmlDocument page; // null: none kept now
        // Its third table (rows, text), to tell that page from a result page.
        qsizetype tableRows = -1;
        QString tableText;
        int failedReplays = 0; // of the country, in a row
    };
    // The job's country's kept page, made (and the least recently used one
    // dropped) when `make`; none when not kept and not made.
    KeptPage* keptPage(bool make = false);
    void keepSearchPage(const HtmlDocument& page);
    void forgetSearchPages();
    // The answer to a submitted kept form is that page again (a session gone, say).
    bool isSearchPageAgain(const QList<HtmlElement>& tables);
    // whatFailed holds %1 for the number of tries and %2 for why.
    void retry(const QString& whatFailed, const QString& why);
    void endStopped();
    void endFailed(const QString& reason);
    void afterDelay(int ms, Step step, std::function<void()> then);
    // Starts a request now, or once the least interval since the last one has passed.
    void paced(std::function<void()> request);

    PageEngine& engine_;
    RunGate& gate_;
    RequestPacer& pacer_;
    const SearchReports& reports_;
    QTimer timer_;
    std::function<void()> afterTimer_;
    QString siteAddress_;
    int retryPauseMs_ = 500;
    int loadAttempts_ = FetchSettings().loadAttempts;

    Step step_ = Step::Idle;
    // The search in progress: its engine loads carry it and its checkpoints and
    // timers hold it, so that anything of an ended search is told and dropped.
    quint64 search_ = 0;
    SearchJob job_;
    int failedLoads_ = 0;
    int politeWaits_ = 0;
    bool reuseForm_ = false;
    bool reusedForm_ = false; // the search in progress submitted the kept search page's form
    std::vector<KeptPage> keptPages_; // the most recently used first
    TownTableShape ownShape_;
    TownTableShape* shape_ = &ownShape_;
    qint64 requests_ = 0;
};

} // namespace kestrine
