/*
 * Runs one search at a time on one page engine: load the search page, fill in and submit its form,
 * read the result page, report. With reuse on, a kept copy of the country's search page can
 * replace the first load, and trouble with it leads back to the plain way. Requests pass through
 * the shared pacer, and step_ says what is being waited for. The number search_ changes when a
 * search starts, is abandoned, stopped or fails, so that late callbacks can be recognised and
 * dropped. A search ends in one report (finished, stopped or failed) unless it is abandoned.
 */
#include "harvest/fetch/SearchFetcher.h"

#include "harvest/fetch/ResultTable.h"
#include "harvest/fetch/SiteAddress.h"
#include "platform/PageEngine.h"

#include <algorithm>

namespace kestrine {

namespace {

const QString kCutOffNotice = QStringLiteral("cut-off after 200 towns");
constexpr int kPoliteWaits = 10;          // Retry-After answers heeded per search
constexpr qint64 kLongestWaitS = 5 * 60;  // a Retry-After is honoured up to this
// A site that turns a kept form down this often in a row (a form good for one
// use) is sent a freshly loaded one for the rest of the country.
constexpr int kReplaysTurnedDown = 2;

const QString kCheckSite =
    QStringLiteral(" Check that the site address leads to a town-lookup site that is running.");

// A report that the run did not supply is an empty function, and calling that would throw.
template <typename Report, typename... Args>
void Tell(const Report& report, const Args&... args)
{
    if (report)
        report(args...);
}

} // namespace

SearchFetcher::SearchFetcher(PageEngine& engine, RunGate& gate, RequestPacer& pacer, const SearchReports& reports,
                             QObject* parent)
    : QObject(parent), engine_(engine), gate_(gate), pacer_(pacer), reports_(reports)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Moved out before the call, because the continuation may itself set afterTimer_ for a
        // further wait; clearing it afterwards would lose that one.
        auto then = std::move(afterTimer_);
        afterTimer_ = nullptr;
        if (then)
            then();
    });
    connect(&engine_, &PageEngine::loadFinished, this, &SearchFetcher::loadFinished);
}

SearchFetcher::~SearchFetcher() = default;

void SearchFetcher::setRetryPauseMs(int ms)
{
    retryPauseMs_ = qBound(0, ms, kLongestRetryPauseMs);
}

// Kept pages belong to the site they came from, so a new address drops them; setting the same
// address again keeps them.
void SearchFetcher::setSiteAddress(const QString& address)
{
    if (address != siteAddress_)
        forgetSearchPages();
    siteAddress_ = address;
}

void SearchFetcher::setReuseForm(bool reuse)
{
    reuseForm_ = reuse;
    if (!reuse)
        forgetSearchPages();
}

// The list is ordered by last use: a hit moves to the front, and a full list drops its last entry
// for a new one. The pointer is good only until the list changes again.
SearchFetcher::KeptPage* SearchFetcher::keptPage(bool make)
{
    const auto found = std::find_if(keptPages_.begin(), keptPages_.end(),
                                    [this](const KeptPage& kept) { return kept.country == job_.countryCode; });
    if (found != keptPages_.end()) {
        std::rotate(keptPages_.begin(), found, found + 1);
        return &keptPages_.front();
    }
    if (!make)
        return nullptr;
    if (keptPages_.size() >= std::size_t(kKeptCountries))
        keptPages_.pop_back();
    // A row count of -1 matches no real table, so an entry without a page cannot pass for the
    // search page.
    keptPages_.insert(keptPages_.begin(), KeptPage{job_.countryCode, {}, -1, {}, 0});
    return &keptPages_.front();
}

// Works on the existing entry where there is one, so that its count of turned-down replays
// outlives the new page.
void SearchFetcher::keepSearchPage(const HtmlDocument& page)
{
    KeptPage& kept = *keptPage(true);
    kept.page = page;
    const HtmlElement table = page.tags(QStringLiteral("TABLE")).value(2);
    kept.tableRows = table.isNull() ? -1 : table.rows().size();
    kept.tableText = table.innerText();
}

void SearchFetcher::forgetSearchPages()
{
    keptPages_.clear();
}

// Recognises a site that answers a kept form by showing the search page once more: the third table
// then has the same row count and text as when the page was kept.
bool SearchFetcher::isSearchPageAgain(const QList<HtmlElement>& tables)
{
    // A result page's third table is its town table, the search page's is not.
    const KeptPage* kept = keptPage();
    return kept && tables.size() > 2 && tables.at(2).rows().size() == kept->tableRows
           && tables.at(2).innerText() == kept->tableText;
}

void SearchFetcher::start(const SearchJob& job)
{
    job_ = job;
    failedLoads_ = 0;
    politeWaits_ = 0;
    // The job and the new number must be set before the replay below, which looks up the country's
    // page and submits under this number.
    ++search_;
    reusedForm_ = false;
    if (!replaySearchPage())
        loadSearchPage();
}

// Returns false when the plain load is needed: reuse is off, no page is kept, the site turned down
// two replays in a row, the copy cannot be shown, or its form lacks a field. No request has been
// made by then.
bool SearchFetcher::replaySearchPage()
{
    if (!reuseForm_)
        return false;
    const KeptPage* kept = keptPage();
    if (!kept || kept->page.isNull() || kept->failedReplays >= kReplaysTurnedDown || !engine_.ShowCopy(kept->page))
        return false;
    return submitSearch(engine_.Document(), true);
}

void SearchFetcher::abandon()
{
    const Step step = std::exchange(step_, Step::Idle);
    // Renumbered before the engine is stopped, so that a loadFinished caused by the stop is
    // ignored and nothing is reported.
    ++search_;
    timer_.stop();
    afterTimer_ = nullptr;
    forgetSearchPages();
    if ((step == Step::SearchPage || step == Step::ResultPage) && engine_.Busy())
        engine_.Stop();
}

// The entry stays with an empty page and a higher count; after a second refusal in a row,
// replaySearchPage leaves the country to plain loads. The way back does not count as a failed
// load.
void SearchFetcher::fallBackToSearchPage()
{
    reusedForm_ = false;
    if (KeptPage* kept = keptPage()) {
        kept->page = HtmlDocument(); // the load below keeps a new one
        ++kept->failedReplays;
    }
    loadSearchPage();
}

void SearchFetcher::interrupt()
{
    switch (step_) {
    case Step::Pacing:
    case Step::Waiting:
        // No load is under way here whose end could report the stop, so the search is ended
        // directly.
        timer_.stop();
        afterTimer_ = nullptr;
        if (step_ == Step::Waiting)
            Tell(reports_.waitingUntil, QDateTime());
        endStopped();
        return;
    case Step::SearchPage:
    case Step::ResultPage:
        if (engine_.Busy())
            engine_.Stop(); // ends in loadFinished, whose checkpoint sees the stop
        return;
    case Step::Idle:
        return;
    }
}

// There is one timer and one continuation, so a new delay replaces any earlier one.
void SearchFetcher::afterDelay(int ms, Step step, std::function<void()> then)
{
    step_ = step;
    afterTimer_ = std::move(then);
    timer_.start(ms);
}

void SearchFetcher::loadSearchPage()
{
    paced([this] {
        // Counted and noted when the request really starts, so a search stopped while waiting for
        // its slot adds nothing to the count.
        step_ = Step::SearchPage;
        ++requests_;
        pacer_.noteStarted();
        engine_.Navigate(SearchPageAddress(siteAddress_, job_.countryCode), search_);
    });
}

// Runs the request at once when its slot is free, otherwise from the timer. After a hold it goes
// through here again and claims a new slot, so that connections released together still keep their
// interval.
void SearchFetcher::paced(std::function<void()> request)
{
    const int delay = pacer_.claimDelayMs();
    if (delay <= 0) {
        request();
        return;
    }
    // A hold that began while this connection waited for its slot moves the slot.
    afterDelay(delay, Step::Pacing, [this, request = std::move(request)]() mutable {
        if (pacer_.heldForMs() > 0)
            paced(std::move(request));
        else
            request();
    });
}

void SearchFetcher::loadFinished(quint64 search)
{
    // Another's load (one that a load of this search cancelled) or an ended search's.
    if (search != search_ || (step_ != Step::SearchPage && step_ != Step::ResultPage))
        return;
    // Checkpoint after each page wait: a stop ends the search, a pause holds it here.
    if (gate_.StopRequested()) {
        endStopped();
        return;
    }
    const Step step = step_;
    // The continuation may run much later, after the pause; the search may have been abandoned
    // meanwhile, so number and step are compared once more.
    gate_.WhenNotPaused([this, step, search] {
        if (search != search_ || step != step_)
            return;
        if (step == Step::SearchPage)
            searchPageLoaded();
        else
            resultPageLoaded();
    });
}

void SearchFetcher::searchPageLoaded()
{
    if (engine_.error() != PageError::None) {
        retry(QStringLiteral("Loading the search page failed %1. %2"), engine_.errorText());
        return;
    }
    HtmlDocument page = engine_.Document();
    if (reuseForm_) {
        // Kept as loaded: every search of the country fills in a copy of its own.
        keepSearchPage(engine_.KeepDocument());
        // Fetched again after keeping, so that the fields are filled in on the engine's current
        // document and not on the kept one.
        page = engine_.Document();
    }
    submitSearch(page, false);
}

// Returns false only for a reused page whose form lacks a field, before anything has changed, so
// that the caller can load a fresh page. True means the search has been taken in hand, which
// includes having ended as failed.
bool SearchFetcher::submitSearch(const HtmlDocument& document, bool reused)
{
    const QString address = SearchPageAddress(siteAddress_, job_.countryCode);
    const HtmlForm form = document.isNull() ? HtmlForm() : document.form(0);
    HtmlElement search = form.element(QStringLiteral("Search"));
    HtmlElement country = form.element(QStringLiteral("CountryID"));
    HtmlElement submit = form.element(2);
    if (reused && (search.isNull() || country.isNull() || submit.isNull()))
        return false;
    if (form.isNull()) {
        endFailed(QStringLiteral("The search page %1 has no form.").arg(address) + kCheckSite);
        return true;
    }
    if (search.isNull() || country.isNull() || submit.isNull()) {
        const QString missing = search.isNull()    ? QStringLiteral("no field \"Search\"")
                                : country.isNull() ? QStringLiteral("no field \"CountryID\"")
                                                   : QStringLiteral("no element at index 2");
        endFailed(QStringLiteral("The first form of the search page %1 has %2.").arg(address, missing) + kCheckSite);
        return true;
    }
    reusedForm_ = reused;
    auto submitForm = [this, form, search, country, submit, address, searchId = search_]() mutable {
        // The form may be submitted after a delay, so both the number and a stop are checked again
        // when the slot comes.
        if (searchId != search_)
            return;
        if (gate_.StopRequested()) {
            endStopped();
            return;
        }
        step_ = Step::ResultPage;
        search.setValue(job_.query);
        country.setValue(job_.countryCode);
        ++requests_;
        pacer_.noteStarted();
        // When submitting fails, the search moves on or ends right here and does not wait for
        // loadFinished.
        if (!engine_.Submit(form, submit, search_)) {
            if (reusedForm_) {
                fallBackToSearchPage();
                return;
            }
            endFailed(QStringLiteral("Clicking element 2 of the search form on %1 did not submit the search.")
                          .arg(address)
                      + kCheckSite);
        }
    };
    paced(submitForm);
    return true;
}

void SearchFetcher::resultPageLoaded()
{
    // An answer with a Retry-After is left to retry(): falling back would send the next request
    // without heeding the wait that the site asked for.
    if (engine_.error() != PageError::None && reusedForm_ && engine_.retryAfterSeconds() <= 0) {
        fallBackToSearchPage(); // a kept form may have gone stale: the plain way once more
        return;
    }
    if (engine_.error() != PageError::None) {
        retry(QStringLiteral("Loading the result page failed %1. %2"), engine_.errorText());
        return;
    }
    const HtmlDocument document = engine_.Document();
    const QList<HtmlElement> tables = document.tags(QStringLiteral("TABLE"));
    // Tested before the shape check, so that a search page shown again is never read as a list of
    // towns.
    if (reusedForm_ && (tables.size() < 3 || isSearchPageAgain(tables))) {
        fallBackToSearchPage();
        return;
    }
    if (tables.size() < 3) {
        endFailed(QStringLiteral("The result page %1 has fewer than three tables.").arg(document.url().toString())
                  + kCheckSite);
        return;
    }
    const HtmlElement body = document.body();
    TownTablePage page = ReadTownTablePage(tables, body);
    if (const std::optional<QString> why = shape_->mismatch(page)) {
        // A kept form may be the cause, so a fresh page is tried before the answer counts as a
        // failed attempt.
        if (reusedForm_) {
            fallBackToSearchPage();
            return;
        }
        // Searched again like a failed load: a site mid-update may answer the next time.
        retry(QStringLiteral("The answer to the search was not a result page %1: %2. Check in a browser "
                             "that the site's result pages still list towns."),
              QStringLiteral("%1 (%2)").arg(*why, document.url().toString()));
        return;
    }
    SearchResult result;
    result.job = job_;
    result.rows = ReadResultRows(page.rows);
    result.cutOffNotice = !body.isNull() && body.innerHTMLIndexOf(kCutOffNotice) > 0;
    // Idle and the reset count come before the report, since its receiver may start the next
    // search on this fetcher at once, which replaces job_ and step_.
    step_ = Step::Idle;
    if (KeptPage* kept = reusedForm_ ? keptPage() : nullptr)
        kept->failedReplays = 0;
    Tell(reports_.finished, result);
}

// Chooses between a wait the site asked for, another attempt after a pause, and failure. Attempts
// are counted over the whole search, so failures of the search page and of the result page add up.
void SearchFetcher::retry(const QString& whatFailed, const QString& why)
{
    const qint64 asked = engine_.retryAfterSeconds();
    if (asked > 0 && politeWaits_ < kPoliteWaits) {
        // The site said when to come back: that wait, not a failed attempt.
        ++politeWaits_;
        // A request to come back in 600 seconds is honoured for 300. After ten such waits in one
        // search, further ones count as failed attempts.
        const qint64 seconds = qMin(asked, kLongestWaitS);
        pacer_.holdFor(seconds * 1000); // the other connections wait too
        Tell(reports_.waitingUntil, QDateTime::currentDateTime().addSecs(seconds));
        afterDelay(int(seconds * 1000), Step::Waiting, [this] {
            Tell(reports_.waitingUntil, QDateTime());
            loadSearchPage();
        });
        return;
    }
    if (++failedLoads_ >= loadAttempts_) {
        // The engine's text names the address, the cause and what to do.
        const QString times =
            loadAttempts_ == 1 ? QStringLiteral("once") : QStringLiteral("%1 times").arg(loadAttempts_);
        // Both texts are inserted in one call, so that a percent sign in the reason, as in an
        // encoded address, is not taken for a placeholder.
        endFailed(whatFailed.arg(times, why));
        return;
    }
    // The pause doubles with each failure: with a pause of 1000 and three attempts it waits 1000,
    // then 2000, and the third failure ends the search.
    afterDelay(retryPauseMs_ * (1 << (failedLoads_ - 1)), Step::Waiting, [this] { loadSearchPage(); });
}

void SearchFetcher::endStopped()
{
    step_ = Step::Idle;
    // The new number makes a loadFinished or a paused continuation of this search fall through
    // without a second report.
    ++search_;
    Tell(reports_.stopped, job_);
}

void SearchFetcher::endFailed(const QString& reason)
{
    step_ = Step::Idle;
    // Kept pages may have had a part in the failure, so the next search starts from a freshly
    // loaded one.
    forgetSearchPages();
    ++search_;
    Tell(reports_.failed, job_, reason);
}

} // namespace kestrine
