#pragma once

#include "platform/core/CountryTypes.h"
#include "harvest/CountryFiles.h"
#include "harvest/ResultsModel.h"
#include "harvest/RunState.h"
#include "platform/PageEngine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractItemModel;

namespace kestrine {

// The harvest run and its town search, without widgets. The window owns one
// instance for its lifetime, wires cmdStart/cmdPause/cmdStop/cmdClearData to
// Start/Pause/Stop/ClearResults and shows what the signals report.
//
// Start() runs the whole harvest inside the call, pumping events at every
// page wait, after each search's scroll and while paused; Pause() and Stop()
// reach it during those pumps through the flags StopRequested and Paused.
class HarvestRun : public QObject {
    Q_OBJECT
public:
    explicit HarvestRun(PageEngine& engine, QObject* parent = nullptr);
    ~HarvestRun() override;

    // What the run reads. The country list gives, per row in order, its tick
    // (Qt::CheckStateRole) and its code (CountryCodeRole); the names map gives
    // the "Country" column. Both stay owned by the caller and are read live.
    void setCountryList(const QAbstractItemModel* countries);
    void setCountryNames(const CountryNameMap* names);
    void setSiteAddress(const QString& address);
    QString siteAddress() const { return siteAddress_; }
    // The template is read anew for every line; the folder once per run.
    void setOutputFormat(const QString& format) { outputFormat_ = format; }
    QString outputFormat() const { return outputFormat_; }
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    QString outputFolder() const { return outputFolder_; }
    // Separator for number text; the user's regional setting by default.
    void setDecimalSeparator(QChar separator);
    // First pause before a failed page load is tried again; the second is twice as long.
    void setRetryPauseMs(int ms) { retryPauseMs_ = ms; }

    // The results list (owned by the run), for the window's list view.
    ResultsModel* results() const { return results_; }

    bool StopRequested() const { return stopRequested_; }
    bool Paused() const { return paused_; }
    bool isRunning() const { return running_; }
    RunButtons buttons() const;

    qint32 TotalFound() const { return totalFound_; }
    qint32 CountryCities() const { return countryCities_; }
    qint32 Queries() const { return queries_; }
    qint32 CountriesDone() const { return countriesDone_; }
    qint32 CountriesSelected() const { return countriesSelected_; }

    // Of the last run: why it failed (none when it ended normally or by Stop)
    // and the ticked codes it passed over.
    const std::optional<RunFailure>& lastFailure() const { return failure_; }
    const QStringList& skippedCodes() const { return skipped_; }

    // Waits, pumping events, while the run is paused and no stop is requested.
    void WaitWhilePaused();

public slots:
    void Start();        // cmdStart: the whole run; returns when it has ended
    void Pause();        // cmdPause: toggles the pause
    void Stop();         // cmdStop: asks the run to stop; ends a page load at once
    void ClearResults(); // cmdClearData and the window's load sequence

signals:
    // Panel updates, in the order the run makes them.
    void statusChanged(const QString& statusText);     // UpdateStatus
    void countryChanged(const QString& countryCode);   // UpdateCountry ("-" for none)
    void queryChanged(const QString& searchQuery);     // UpdateQuery ("-" for none)
    void citiesChanged(qint32 countryCities);          // UpdateCities
    void totalFoundChanged(qint32 totalFound);         // UpdateTotalFound
    void queriesChanged(qint32 queries);               // UpdateQueries
    void countriesDoneChanged(qint32 countriesDone, qint32 countriesSelected); // UpdateCountriesDone
    void buttonsChanged(const kestrine::RunButtons& buttons);
    // The end of a search that left rows in the list: scroll lvwData to its last row.
    void scrollToLastRow();
    // After the run has ended (buttons idle, "Ready"), in this order when they apply.
    void runFailed(const QString& message);
    void codesSkipped(const QStringList& codes, const QString& message);
    // Some characters could not be held by the locale's character set and were
    // written as '?' (once per run).
    void charactersReplaced(const QString& message);
    void runFinished();

private:
    void Harvest();
    bool HarvestCountry(const QString& folder, const QString& code);
    void MakeGeoData(const QString& CountryCode, const QString& SearchQuery);
    HtmlElement FetchResultTable(const QString& CountryCode, const QString& SearchQuery);
    void WaitForPage();
    bool PauseBeforeRetry(int attempt);
    bool IsTicked(int row) const;
    QString CodeAt(int row) const;
    QString CountryName(const QString& code) const;
    void EmitButtons();

    PageEngine& engine_;
    ResultsModel* results_;
    QPointer<const QAbstractItemModel> countries_;
    const CountryNameMap* names_ = nullptr;
    QString siteAddress_;
    QString outputFormat_;
    QString outputFolder_;
    QChar separator_;
    int retryPauseMs_ = 500;

    bool stopRequested_ = false;
    bool paused_ = false;
    bool running_ = false;
    OutputFile outputFile_;
    qint32 totalFound_ = 0;
    qint32 countryCities_ = 0;
    qint32 queries_ = 0;
    qint32 countriesDone_ = 0;
    qint32 countriesSelected_ = 0;

    QString currentCode_;
    QString currentQuery_;
    std::optional<RunFailure> failure_;
    QStringList skipped_;
};

} // namespace kestrine
