#pragma once

#include "platform/core/CountryTypes.h"
#include "harvest/fetch/ConnectionPool.h"
#include "harvest/fetch/FetchSettings.h"
#include "harvest/fetch/SearchFetcher.h"
#include "harvest/rules/TownRecord.h"
#include "harvest/run/CountriesToVisit.h"
#include "harvest/run/CountryHarvest.h"
#include "harvest/run/CountrySearch.h"
#include "harvest/run/CountryWalk.h"
#include "harvest/run/HarvestMode.h"
#include "harvest/run/PauseGate.h"
#include "harvest/run/RunReport.h"
#include "harvest/run/RunState.h"
#include "platform/PageEngine.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>


namespace kestrine {

class PageEngine;
class RunFolder;

// The harvest run and its town search, without widgets. The window owns one
// instance for its lifetime, wires cmdStart/cmdPause/cmdStop/cmdClearData to
// Start/Pause/Stop/ClearResults and shows what the signals report; the towns
// found go out with townsFound() to whatever lists them.
//
// The run is a state machine on the event loop: Start() begins it and
// returns; page loads, pauses and waits end in completions and timers. The
// run walks the ticked countries (CountryWalk), hands each country's searches
// (CountrySearch) to its connections, pauses and stops, and keeps the
// counters. A stop request is seen before each ticked country, after each page
// load and before each search (for the default harvest: before each seed and
// each refinement); a pause holds the walk at the same places. Where the mode
// allows it, connections that the current country leaves idle search the next
// country ahead; the run shows and records that country only once it begins.
class HarvestRun : public QObject {
    Q_OBJECT
public:
    explicit HarvestRun(QObject* parent = nullptr);
    ~HarvestRun() override;

    // What the run reads. The countries to visit give, in order, each code and
    // its tick; the names map gives the "Country" column. Both stay owned by
    // the caller and are read live.
    void setCountryList(const CountriesToVisit* countries) { countries_ = countries; }
    void setCountryNames(const CountryNameMap* names) { names_ = names; }
    void setSiteAddress(const QString& address) { siteAddress_ = address; }
    QString siteAddress() const { return siteAddress_; }
    // Template and folder are read once, when a run starts.
    void setOutputFormat(const QString& format) { outputFormat_ = format; }
    QString outputFormat() const { return outputFormat_; }
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    QString outputFolder() const { return outputFolder_; }
    // Separator for number text; the user's regional setting by default.
    void setDecimalSeparator(QChar separator) { separator_ = separator; }
    // First pause before a failed page load is tried again; the second is twice as long.
    void setRetryPauseMs(int ms) { pool_->setRetryPauseMs(ms); }
    // Least time between the starts of two requests to the site (0: none).
    void setRequestIntervalMs(int ms) { pool_->setRequestIntervalMs(ms); }
    // User-Agent, page time-out and tries of the site's page loads.
    void setFetchSettings(const FetchSettings& settings) { pool_->setFetchSettings(settings); }
    // Read at Start. Complete: each town once per country in a fixed order,
    // one request per search where the site allows it, and up to
    // `connections` searches in flight (the default harvest keeps one).
    void setHarvestMode(HarvestMode mode) { mode_ = mode; }
    HarvestMode harvestMode() const { return mode_; }
    void setConnections(int connections) { connections_ = qBound(1, connections, kMaxConnections); }
    int connections() const { return connections_; }

    // How the next Start treats the folder's journal of unfinished countries.
    using Resume = RunResume;
    void setResume(Resume resume) { resume_ = resume; }

    // The page engine of the first connection (the window keeps it on a blank page when idle).
    PageEngine& pageEngine() { return pool_->engine(0); }

    // Makes the mode's harvest at Start; CountryHarvest::Make unless replaced
    // (a harvest with another search order).
    using HarvestMaker = std::function<std::unique_ptr<CountryHarvest>(HarvestMode, int, LineFormer)>;
    void setHarvestMaker(HarvestMaker maker) { makeHarvest_ = std::move(maker); }

    bool StopRequested() const { return gate_.StopRequested(); }
    bool Paused() const { return gate_.paused(); }
    bool isRunning() const { return running_; }
    // While the phase is WaitingForSite: when the site's pause ends.
    QDateTime siteWaitEnd() const { return gate_.siteWaitEnd(); }

    qint32 TotalFound() const { return totalFound_; }
    qint32 CountryCities() const { return countryCities_; }
    qint32 Queries() const { return queries_; }
    qint32 CountriesDone() const { return countriesDone_; }
    qint32 CountriesSelected() const { return countriesSelected_; }
    // Requests sent to the site by this run (page loads and form submissions).
    qint64 Requests() const { return pool_->requests(); }
    // Estimated share (0..1) of the run done: countries done plus the current
    // country's covered share of its prefixes, out of the countries selected.
    double progress() const;

    // Of the last run: why it failed (none when it ended normally or by Stop)
    // and the ticked codes it passed over.
    const std::optional<RunFailure>& lastFailure() const { return report_.failure; }
    const QStringList& skippedCodes() const { return report_.skipped; }
    // The complete harvest's searches it could not narrow, in this run ("CODE query").
    const QStringList& unresolvedQueries() const { return report_.unresolved; }
    // Countries of this run that ended with no towns where their file had
    // some, or with fewer than half as many (a line each, see PreviousHarvestLine).
    const QStringList& fewerTowns() const { return report_.fewerTowns; }

public slots:
    void Start();        // cmdStart: begins the run and returns
    void Pause();        // cmdPause: toggles the pause
    void Stop();         // cmdStop: asks the run to stop; ends a page load or a wait at once
    void ClearResults(); // cmdClearData and the window's load sequence
    // Stops and ends the run before returning (the window closes): the
    // current country's file is closed as for Stop.
    void StopNow();

signals:
    // The towns a page added, in order, for the results list; cleared at
    // Start and by ClearResults.
    void townsFound(const QList<kestrine::TownRecord>& towns);
    void resultsCleared();
    // Panel updates, in the order the run makes them.
    void phaseChanged(kestrine::RunPhase phase);       // UpdateStatus
    void countryChanged(const QString& countryCode);   // UpdateCountry ("-" for none)
    void queryChanged(const QString& searchQuery);     // UpdateQuery ("-" for none)
    void citiesChanged(qint32 countryCities);          // UpdateCities
    void totalFoundChanged(qint32 totalFound);         // UpdateTotalFound
    void queriesChanged(qint32 queries);               // UpdateQueries
    void countriesDoneChanged(qint32 countriesDone, qint32 countriesSelected); // UpdateCountriesDone
    // isRunning() or Paused() changed.
    void runStateChanged();
    // The end of a search that left rows in the list: scroll lvwData to its last row.
    void scrollToLastRow();
    // After each search: the estimate of progress().
    void progressChanged(double share);
    // The site asked the run to wait until then (Retry-After); an invalid time
    // when the wait is over.
    void waitingUntil(const QDateTime& until);
    // Each request to the site as it ended.
    void requestEnded(const kestrine::PageRequestRecord& record);
    // After the run has ended (not running, phase Ready), in this order when they apply.
    void runFailed(const QString& message);
    void codesSkipped(const QStringList& codes, const QString& message);
    // Some characters could not be held by the locale's character set and were
    // written as '?' (once per run).
    void charactersReplaced(const QString& message);
    // The complete harvest ended with searches it could not narrow (each "CODE query").
    void unresolvedPrefixes(const QStringList& queries, const QString& message);
    // Countries ended with no towns, or far fewer than their files held (fewerTowns()).
    void fewerTownsThanBefore(const QStringList& lines, const QString& message);
    // Something in the output folder the user should know of (a record set aside).
    void noticed(const QString& message);
    void runFinished();

private:
    // A step of the walk; an error thrown in it fails the run at `query`
    // (none: the query announced last).
    void Guarded(const std::function<void()>& step, const QString* query = nullptr);
    void NextCountry();
    void BeginCountry(const QString& code);
    CountrySearch* Current() const { return walk_ ? walk_->searching().begun() : nullptr; }
    // The checkpoints before searches, then searches for every idle connection.
    void NextSearches();
    void Dispatch();
    // Starts a search of the next country on the connection; false when there is none to make.
    bool DispatchAhead(int connection);

    void SearchFinished(const SearchResult& result);
    void SearchFailed(const SearchJob& job, const QString& reason);
    // A page of the current country, its order already given it: its rows go to
    // the list and the output. False when it ended the run.
    bool TakePage(CountrySearch& country, const SearchResult& result, const OrderAfter& after);
    void CountQuery();
    // A search ended by a stop: the country stops once none is in flight.
    void SearchEnded();
    void FinishCountry();
    void StopCountry(bool countsAsDone);
    void FailRun(const QString& reason, const QString* query = nullptr);
    void EndRun();
    void EmitRunState() { emit runStateChanged(); }
    void EmitCounters();
    void EmitEndMessages();

    PauseGate gate_{this}; // what the connections ask at their checkpoints
    std::unique_ptr<ConnectionPool> pool_;
    HarvestMaker makeHarvest_;
    HarvestMode mode_ = HarvestMode::Default;
    int connections_ = kDefaultConnections;
    const CountriesToVisit* countries_ = nullptr;
    const CountryNameMap* names_ = nullptr;
    QString siteAddress_;
    QString outputFormat_;
    QString outputFolder_;
    QChar separator_;
    Resume resume_ = Resume::No;

    bool running_ = false;
    quint64 generation_ = 0; // of the run, so that a late continuation of an ended run does nothing
    int stepDepth_ = 0;      // steps of the walk on the stack (StopNow must not cut one short)
    qint32 totalFound_ = 0;
    qint32 countryCities_ = 0;
    qint32 queries_ = 0;
    qint32 countriesDone_ = 0;
    qint32 countriesSelected_ = 0;

    // The run in progress: what it began with, and its walk.
    LinesOrigin origin_; // settings saved meanwhile take effect at the next Start
    std::unique_ptr<RunFolder> folder_;
    std::unique_ptr<CountryHarvest> harvest_;
    std::unique_ptr<CountryWalk> walk_;
    RunReport report_; // what the run has to tell at its end
};

} // namespace kestrine
