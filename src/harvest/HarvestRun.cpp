/*
 * Runs a whole harvest inside one call to Start: the ticked rows of the country list are taken in
 * order, each country is searched with the seeds a* to z*, and the towns of each result table go
 * to the results list and to the country's file. A search whose page carries the cut-off notice is
 * split by recursion into 26 longer ones. Pause and Stop set flags that the run meets at its
 * checkpoints, because it pumps events while it waits. Errors travel as exceptions up to Start,
 * which closes the file and marks the run idle before it emits the closing signals.
 */
#include "harvest/HarvestRun.h"

#include "KestrineConfig.h"
#include "harvest/NumberRules.h"
#include "harvest/OutputTemplate.h"
#include "harvest/SiteAddress.h"
#include "harvest/TownCleaning.h"
#include "platform/core/AppError.h"
#include "platform/EventPump.h"
#include "platform/core/LocaleCharset.h"
#include "platform/PageEngine.h"
#include "platform/core/TrimSpaces.h"
#include "settings/mGeneral.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>

namespace kestrine {

namespace {

const QString kSource = QStringLiteral("kestrine.harvest");
// Looked for in the markup of a result page; finding it makes MakeGeoData split the search.
const QString kCutOffNotice = QStringLiteral("cut-off after 200 towns");
constexpr int kLoadAttempts = 3; // the first try and two more
constexpr int kPageFailed = 1010;

// Thrown inside the search to end the run through its normal end.
AppError PageFailure(const QString& reason)
{
    return AppError(kPageFailed, kSource, reason);
}

const QString kCheckSite =
    QStringLiteral(" Check that the site address leads to a town-lookup site that is running.");

} // namespace

HarvestRun::HarvestRun(PageEngine& engine, QObject* parent)
    : QObject(parent),
      engine_(engine),
      results_(new ResultsModel(this)),
      siteAddress_(QStringLiteral(KESTRINE_DEFAULT_SITE_ADDRESS)),
      outputFormat_(kDefaultFormat),
      separator_(SystemDecimalSeparator())
{
    // Lets RunButtons travel as an argument of queued signal connections.
    qRegisterMetaType<kestrine::RunButtons>();
    // The list and the output lines must use the same separator, so the model is told here and
    // again in setDecimalSeparator.
    results_->setDecimalSeparator(separator_);
}

HarvestRun::~HarvestRun() = default;

void HarvestRun::setCountryList(const QAbstractItemModel* countries)
{
    // Held in a QPointer, which turns null when the model is destroyed; the methods that read rows
    // therefore test it first.
    countries_ = countries;
}

void HarvestRun::setCountryNames(const CountryNameMap* names)
{
    // A plain pointer, unlike the country list: the caller must keep the map alive or pass null
    // before it goes.
    names_ = names;
}

void HarvestRun::setSiteAddress(const QString& address)
{
    // FetchResultTable reads the address at each attempt, so a change during a run applies from
    // the next page load.
    siteAddress_ = address;
}

void HarvestRun::setDecimalSeparator(QChar separator)
{
    separator_ = separator;
    results_->setDecimalSeparator(separator);
}

RunButtons HarvestRun::buttons() const
{
    if (!running_)
        return RunButtons::IdleAfterRun();
    return paused_ ? RunButtons::PausedRun() : RunButtons::Running();
}

void HarvestRun::EmitButtons()
{
    emit buttonsChanged(buttons());
}

// A stop request ends the wait while paused_ is still true, so a caller that must not go on after
// a stop has to test stopRequested_ itself.
void HarvestRun::WaitWhilePaused()
{
    while (paused_ && !stopRequested_)
        PumpEventsWaiting();
}

void HarvestRun::Pause()
{
    // A toggle made while idle does not carry over, since Start clears the flag.
    paused_ = !paused_;
    EmitButtons();
    emit statusChanged(paused_ ? kStatusPausing : kStatusRunning);
}

void HarvestRun::Stop()
{
    emit statusChanged(kStatusStopping);
    // Set before the engine is stopped: FetchResultTable tests this flag ahead of the engine's
    // error, so a load cut short by Stop is not tried again as a failed one.
    stopRequested_ = true;
    // A load in progress ends at once instead of running to completion.
    if (running_ && engine_.Busy())
        engine_.Stop();
}

void HarvestRun::ClearResults()
{
    results_->clear();
    // Start resets the same counters except the last, which Harvest counts afresh.
    totalFound_ = countryCities_ = queries_ = countriesDone_ = countriesSelected_ = 0;
    emit statusChanged(kStatusReady);
    emit citiesChanged(0);
    emit totalFoundChanged(0);
    emit countryChanged(QStringLiteral("-"));
    emit queryChanged(QStringLiteral("-"));
    emit queriesChanged(0);
    emit countriesDoneChanged(0, 0);
    PumpEvents();
}

bool HarvestRun::IsTicked(int row) const
{
    if (!countries_)
        return false;
    const QModelIndex index = countries_->index(row, 0);
    // A partly checked row counts as not ticked.
    return index.isValid() && index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

QString HarvestRun::CodeAt(int row) const
{
    return countries_ ? countries_->index(row, 0).data(CountryCodeRole).toString() : QString();
}

QString HarvestRun::CountryName(const QString& code) const
{
    return names_ ? names_->value(code) : QString();
}

void HarvestRun::Start()
{
    // The run pumps events, so a second Start can arrive while the first is still on the stack; it
    // must do nothing.
    if (running_)
        return;
    // The three flags come before EmitButtons, which works out the buttons from them.
    running_ = true;
    stopRequested_ = false;
    paused_ = false;
    EmitButtons();
    results_->clear();
    totalFound_ = countryCities_ = queries_ = countriesDone_ = 0;
    emit statusChanged(kStatusRunning);
    failure_.reset();
    skipped_.clear();
    // With the code cleared, a failure before the first country, such as an output folder that
    // cannot be created, is reported without a country.
    currentCode_.clear();
    currentQuery_.clear();

    try {
        Harvest();
    } catch (const AppError& error) {
        failure_ = RunFailure{currentCode_, currentCode_.isEmpty() ? QString() : CountryName(currentCode_),
                              currentQuery_, error.description()};
    } catch (const std::exception& error) {
        // Whatever failed, the run still ends through its normal end.
        failure_ = RunFailure{currentCode_, currentCode_.isEmpty() ? QString() : CountryName(currentCode_),
                              currentQuery_,
                              QStringLiteral("An unexpected error occurred: %1.").arg(QString::fromLocal8Bit(error.what()))};
    }
    // The file is closed on every way out; a failed flush is only worth a
    // message when nothing else has failed already.
    try {
        // Must be harmless when nothing is open: HarvestCountry has closed the file already unless
        // an exception cut it short.
        outputFile_.close();
    } catch (const AppError& error) {
        if (!failure_)
            failure_ = RunFailure{currentCode_, CountryName(currentCode_), {}, error.description()};
    }
    if (failure_)
        failure_->linesWritten = totalFound_ > 0;
    const bool replaced = outputFile_.takeReplacedCharacters();

    // The run is marked idle before the closing signals, so a slot that asks isRunning() or
    // buttons() gets the final state.
    stopRequested_ = false;
    paused_ = false;
    running_ = false;
    EmitButtons();
    emit statusChanged(kStatusReady);
    if (failure_)
        emit runFailed(failure_->message());
    if (!skipped_.isEmpty())
        emit codesSkipped(skipped_, SkippedCodesMessage(skipped_));
    if (replaced)
        emit charactersReplaced(ReplacedCharactersMessage(LocaleCharset()));
    emit runFinished();
}

void HarvestRun::Harvest()
{
    const QString folder = outputFolder_;
    try {
        MakeFolderTree(folder);
    } catch (const AppError& error) {
        // Keeps the number and source of the first error and adds the folder and a way out to its
        // text.
        throw AppError(error.number(), error.source(),
                       QStringLiteral("Cannot create the output folder \"%1\": %2. Choose another output "
                                      "folder in the settings.")
                           .arg(folder, error.description()));
    }

    // The total is counted once for the progress display, while the loop below reads the ticks
    // live; a tick changed during the run alters what is harvested but not this total.
    countriesSelected_ = 0;
    const int listed = countries_ ? countries_->rowCount() : 0;
    for (int row = 0; row < listed; ++row)
        if (IsTicked(row))
            ++countriesSelected_;
    emit countriesDoneChanged(countriesDone_, countriesSelected_);

    const int rows = countries_ ? countries_->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        if (!IsTicked(row))
            continue;
        if (stopRequested_)
            return;
        const QString code = CodeAt(row);
        // The code becomes part of a file name. One that does not qualify is passed over and
        // reported after the run; it stays in the selected total, so three ticked codes with one
        // passed over end as 2 of 3.
        if (!IsPlainFileNameCode(code)) {
            skipped_ << code;
            continue;
        }
        if (!HarvestCountry(folder, code))
            return;
    }
}

// Returns false when a stop request ended the country before its last seed.
bool HarvestRun::HarvestCountry(const QString& folder, const QString& code)
{
    currentCode_ = code;
    // A failure while the file is being prepared then names the country but no search.
    currentQuery_.clear();
    emit countryChanged(code);
    countryCities_ = 0;

    // Called while the country's file is not yet open for the new run.
    RotateBackup(folder, code);
    outputFile_.open(CountryFilePath(folder, code));

    for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
        if (stopRequested_) {
            currentQuery_.clear();
            outputFile_.close();
            return false;
        }
        WaitWhilePaused();
        const QString seed = QString(QChar(letter)) + u'*';
        emit queryChanged(seed);
        MakeGeoData(code, seed);
    }
    currentQuery_.clear();
    outputFile_.close();
    ++countriesDone_;
    emit countriesDoneChanged(countriesDone_, countriesSelected_);
    // Also reached when the stop came during z*; the check in Harvest then ends the run before
    // another country begins.
    return true;
}

void HarvestRun::WaitForPage()
{
    // Neither loop below tests stopRequested_, so the engine must also become idle and reach state
    // 4 after Stop(), or the run would wait here without end.
    PumpEvents();
    while (engine_.Busy())
        PumpEventsWaiting();
    while (engine_.ReadyState() != 4)
        PumpEventsWaiting();
}

bool HarvestRun::PauseBeforeRetry(int attempt)
{
    QElapsedTimer clock;
    clock.start();
    // Doubles with each attempt: with 500 ms set, attempt 1 waits 500 and attempt 2 waits 1000.
    // The attempt must be at least 1, or the shift would be negative.
    const qint64 pause = qint64(retryPauseMs_) << (attempt - 1);
    while (!stopRequested_) {
        const qint64 left = pause - clock.elapsed();
        if (left <= 0)
            return true;
        // Waits in slices of at most 50 ms so that a stop is noticed soon; with 30 ms left it
        // waits only those 30.
        PumpEventsWaiting(int(qMin<qint64>(left, 50)));
    }
    return false;
}

// Loads the search page, fills in and submits its form and waits for the
// result page. Gives the result table, or a null element when a stop request
// was seen at a checkpoint.
// A load that fails is tried again; a page that lacks what the search needs
// ends the run.
HtmlElement HarvestRun::FetchResultTable(const QString& C, const QString& Q)
{
    // Holds a text with its markers still open; after the last attempt %1 takes the number of
    // attempts and %2 the engine's own text.
    QString lastError;
    for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
        if (attempt > 0 && !PauseBeforeRetry(attempt))
            return {};

        const QString address = SearchPageAddress(siteAddress_, C);
        engine_.Navigate(address);
        WaitForPage();
        if (stopRequested_)
            return {};
        WaitWhilePaused();
        if (engine_.error() != PageError::None) {
            lastError = QStringLiteral("Loading the search page failed %1 times. %2");
            continue;
        }

        const HtmlForm form = engine_.Document().form(0);
        if (form.isNull())
            throw PageFailure(QStringLiteral("The search page %1 has no form.").arg(address) + kCheckSite);
        HtmlElement search = form.element(QStringLiteral("Search"));
        HtmlElement country = form.element(QStringLiteral("CountryID"));
        // Taken by position, as the third element of the form, whatever its name is.
        const HtmlElement submit = form.element(2);
        if (search.isNull() || country.isNull() || submit.isNull()) {
            const QString missing = search.isNull()    ? QStringLiteral("no field \"Search\"")
                                    : country.isNull() ? QStringLiteral("no field \"CountryID\"")
                                                       : QStringLiteral("no element at index 2");
            throw PageFailure(
                QStringLiteral("The first form of the search page %1 has %2.").arg(address, missing) + kCheckSite);
        }
        search.setValue(Q);
        country.setValue(C);
        HtmlElement(submit).click();
        // A click that worked leaves the engine busy or already failed. If it is neither, no load
        // began, and WaitForPage would return with the search page still there to be read as a
        // result.
        if (!engine_.Busy() && engine_.error() == PageError::None) {
            throw PageFailure(
                QStringLiteral("Clicking element 2 of the search form on %1 did not submit the search.").arg(address)
                + kCheckSite);
        }

        WaitForPage();
        if (stopRequested_)
            return {};
        WaitWhilePaused();
        if (engine_.error() != PageError::None) {
            // The next attempt starts again from the search page and draws on the same three
            // tries: one failed search page and one failed result page leave a single try.
            lastError = QStringLiteral("Loading the result page failed %1 times. %2");
            continue;
        }
        const QList<HtmlElement> tables = engine_.Document().tags(QStringLiteral("TABLE"));
        if (tables.size() < 3) {
            throw PageFailure(QStringLiteral("The result page %1 has fewer than three tables.")
                                  .arg(engine_.Document().url().toString())
                              + kCheckSite);
        }
        // The third table is taken as the result table, which is why fewer than three end the run.
        return tables.at(2);
    }
    // The engine's text names the address, the cause and what to do.
    throw PageFailure(lastError.arg(kLoadAttempts).arg(engine_.errorText()));
}

void HarvestRun::MakeGeoData(const QString& CountryCode, const QString& SearchQuery)
{
    const QString& C = CountryCode;
    const QString& Q = SearchQuery;
    if (C.isEmpty())
        return;
    currentQuery_ = Q;

    // A null table means a stop request, not an empty result; failures arrive as exceptions.
    const HtmlElement table = FetchResultTable(C, Q);
    if (table.isNull())
        return;

    // Counted once the result page is there, so repeated loads of one search count as one.
    ++queries_;
    emit queriesChanged(queries_);

    const HtmlDocument document = engine_.Document();
    const HtmlElement body = document.body();
    // Taken while the result page is loaded; the refined searches further down replace that page.
    const QString markup = body.isNull() ? QString() : body.innerHTML();

    const QList<HtmlElement> rows = table.rows();
    const int rowCount = int(rows.size());
    const QString countryName = CountryName(C);
    // Carries the region down to rows that have no region cell of their own; it starts empty for
    // each search.
    QString lastRegion;
    // Row 0 is not read as a town.
    for (int i = 1; i < rowCount; ++i) {
        if (stopRequested_)
            return;
        WaitWhilePaused();

        const QList<HtmlElement> cells = rows.at(i).cells();
        const int cellCount = int(cells.size());
        // A short row ends the whole search here, before the scroll and the test for the cut-off
        // notice.
        if (cellCount <= 4)
            return;
        TownRecord town;
        town.countryCode = C;
        town.countryName = countryName;
        int first = 1; // index of the latitude cell
        // With six cells or more, cell 1 is the region and the numbers are in cells 2 to 4; with
        // five, they are in cells 1 to 3 and the last region seen applies.
        if (cellCount >= 6) {
            lastRegion = TrimSpaces(cells.at(1).innerText());
            first = 2;
        }
        town.region = lastRegion;
        town.town = CleanTown(TrimSpaces(cells.at(0).innerText()));
        town.latitude = ReadNumber(cells.at(first).innerText());
        town.longitude = ReadNumber(cells.at(first + 1).innerText());
        town.altitude = ReadNumber(cells.at(first + 2).innerText());

        results_->append(town);
        ++totalFound_;
        ++countryCities_;
        emit citiesChanged(countryCities_);
        emit totalFoundChanged(totalFound_);
        outputFile_.writeLine(FormOutputLine(outputFormat_, town, separator_));
    }

    // Counts the whole list, so a search without towns scrolls too once earlier ones have left
    // rows.
    if (results_->rowCount() > 0) {
        emit scrollToLastRow();
        PumpEvents();
    }

    if (markup.indexOf(kCutOffNotice) <= 0)
        return;
    // "ab*" gives the stem "ab" and then the searches "aba*" to "abz*". The towns of the cut-off
    // page are already recorded, so one that a longer search lists again is recorded again.
    const QString stem = QString(Q).remove(u'*');
    for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
        WaitWhilePaused();
        // Tested after the wait, because a stop request also ends a pause.
        if (stopRequested_)
            return;
        const QString refined = stem + QChar(letter) + u'*';
        emit queryChanged(refined);
        // Goes one letter deeper for as long as the pages carry the notice; no other limit is set
        // here.
        MakeGeoData(C, refined);
    }
}

} // namespace kestrine
