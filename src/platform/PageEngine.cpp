/*
 * Runs one page load at a time and holds its result. Navigate and Submit go through beginLoad,
 * which clears the old page, and then either startTransfer or, when there is nothing to fetch,
 * endSoon. Both ways meet in finishLoad, which stores the outcome and emits loadFinished; Stop
 * goes there directly. ShowCopy and KeepDocument work outside this path: they swap the document on
 * show between loads, and emit nothing.
 */
#include "platform/PageEngine.h"

#include "platform/DomOperations.h"
#include "platform/HtmlPageParser.h"
#include "platform/PageTransfer.h"
#include "platform/ParsedPageCache.h"
#include "platform/TransferMessages.h"

#include <QTimer>

#include <utility>

namespace kestrine {

struct PageEngine::Impl {
    PageTransfer transfer;
    ParsedPageCache parsedPages;
    HtmlDocument document;
    // True from beginLoad until finishLoad. Meanwhile ShowCopy, KeepDocument and Submit refuse,
    // and Navigate stops the running load first.
    bool busy = false;
    int readyState = 0;
    PageError error = PageError::None;
    QString errorText;
    int httpStatus = 0;
    qint64 retryAfterSeconds = -1;
    int timeoutMs = kPageTimeoutMs;
    qint64 maxBodyBytes = kMaxBodyBytes;
    QByteArray userAgent;     // empty: the program's own
    QByteArray method;        // of the request in progress
    QString address;          // of the load in progress or last finished, for messages
    quint64 loadId = 0;       // the caller's, of the load in progress or last finished
    // A load with no transfer (about:blank, a bad address) still ends from the event loop.
    QTimer endTimer;
    // The result that waits for endTimer. It is filled by endSoon and emptied by the timer or by
    // Stop.
    struct Ending {
        HtmlDocument document;
        PageError error = PageError::None;
        QString errorText;
    } ending;
};

PageEngine::PageEngine(QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    d->endTimer.setSingleShot(true);
    connect(&d->endTimer, &QTimer::timeout, this, [this] {
        // Taken out before finishLoad, since a receiver of loadFinished may start another load
        // that fills d->ending again.
        Impl::Ending ending = std::exchange(d->ending, {});
        finishLoad(std::move(ending.document), ending.error, std::move(ending.errorText), 0);
    });
}

PageEngine::~PageEngine()
{
    // The transfer's callback uses this object, so it must not run any more. No loadFinished is
    // emitted for a load cut off here.
    d->transfer.cancel();
}

void PageEngine::Navigate(const QString& address, quint64 id)
{
    // The old load ends with its own id and PageError::Cancelled before the new one overwrites
    // loadId.
    if (d->busy)
        Stop();
    beginLoad(address, id);
    const QUrl url(address.trimmed());
    if (url.toString() == QLatin1String("about:blank")) {
        HtmlParseResult blank = ParseHtmlPage(QByteArray(), "text/html", QUrl(QStringLiteral("about:blank")));
        endSoon(blank.document, PageError::None, QString());
        return;
    }
    const QString scheme = url.scheme().toLower();
    // An address typed without a scheme, such as example.org/x, parses as a relative path with no
    // host and is refused here.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        endSoon({}, PageError::Network,
                QStringLiteral("Cannot load \"%1\": it is not an http or https address. Check the site address.")
                    .arg(address));
        return;
    }
    PageRequest request;
    request.url = url.toEncoded();
    startTransfer(request);
}

void PageEngine::Stop()
{
    if (!d->busy)
        return;
    // A load waits either for the transfer or for the timer, so both are halted. The loadFinished
    // signal then goes out before Stop returns.
    d->transfer.cancel();
    d->endTimer.stop();
    d->ending = {};
    finishLoad({}, PageError::Cancelled, QStringLiteral("Loading %1 was stopped.").arg(d->address), 0);
}

bool PageEngine::ShowCopy(const HtmlDocument& kept)
{
    if (d->busy || kept.isNull() || kept.doc_->engine != this)
        return false;
    // A clone is shown, so filling in its fields leaves the kept document unchanged and it can be
    // shown again.
    d->document = HtmlDocument(CloneDocument(*kept.doc_));
    d->error = PageError::None;
    d->errorText.clear();
    d->retryAfterSeconds = -1;
    d->readyState = 4;
    d->address = d->document.url().toString();
    return true;
}

HtmlDocument PageEngine::KeepDocument()
{
    if (d->busy || d->document.isNull())
        return {};
    // The parsed-page memory holds the one kept copy; a page too large for it is kept here alone.
    HtmlDocument kept = d->parsedPages.keep(d->document);
    if (kept.isNull())
        kept = d->document;
    // ShowCopy accepts only documents marked with this engine. The copy held by parsedPages may
    // never have passed through finishLoad, which sets the mark on the document shown.
    kept.doc_->engine = this;
    // If the kept document is the very one on show, a clone takes its place. Form handles taken
    // earlier then belong to the kept document and Submit refuses them, so they must be fetched
    // again.
    if (kept.doc_ == d->document.doc_)
        d->document = HtmlDocument(CloneDocument(*kept.doc_));
    return kept;
}

bool PageEngine::Busy() const { return d->busy; }

int PageEngine::ReadyState() const { return d->readyState; }

HtmlDocument PageEngine::Document() const { return d->busy ? HtmlDocument() : d->document; }

PageError PageEngine::error() const { return d->error; }

QString PageEngine::errorText() const { return d->errorText; }

int PageEngine::httpStatus() const { return d->httpStatus; }

qint64 PageEngine::retryAfterSeconds() const { return d->retryAfterSeconds; }

// Zero or less restores the default. Like the size limit and the user agent below, the value is
// read in startTransfer, so it does not alter a transfer already running.
void PageEngine::setTimeoutMs(int ms) { d->timeoutMs = ms > 0 ? ms : kPageTimeoutMs; }

void PageEngine::setMaxBodyBytes(qint64 bytes) { d->maxBodyBytes = bytes > 0 ? bytes : kMaxBodyBytes; }

void PageEngine::setUserAgent(const QByteArray& agent) { d->userAgent = agent; }

bool PageEngine::Submit(const HtmlForm& form, const HtmlElement& submitter, quint64 id)
{
    // Only the document on show can submit, and not while another load runs.
    const HtmlElement& owner = form.form_;
    // The order of the tests matters: a default-constructed submitter has no document and fails
    // before SubmittedForm is given its node.
    if (d->busy || owner.isNull() || owner.doc_ != d->document.doc_ || submitter.doc_ != owner.doc_
        || SubmittedForm(submitter.node_) != owner.node_)
        return false;
    const FormSubmission s = BuildFormSubmission(*owner.doc_, owner.node_, submitter.node_);
    if (!s.navigates)
        return false;
    PageRequest request;
    request.url = s.url;
    request.post = s.post;
    request.body = s.body;
    request.contentType = s.contentType;
    request.referer = owner.doc_->url.toEncoded();
    beginLoad(QString::fromUtf8(s.url), id);
    startTransfer(request);
    return true;
}

void PageEngine::beginLoad(const QString& address, quint64 id)
{
    d->loadId = id;
    d->busy = true;
    d->readyState = 1;
    // Only the engine lets go of the old page; handles held by callers keep it alive.
    d->document = HtmlDocument();
    d->error = PageError::None;
    d->errorText.clear();
    d->httpStatus = 0;
    d->retryAfterSeconds = -1;
    d->address = address;
}

// The load stays busy until the timer fires, so the caller gets control back before loadFinished
// arrives, just as with a real transfer.
void PageEngine::endSoon(HtmlDocument document, PageError error, QString errorText)
{
    d->ending = {std::move(document), error, std::move(errorText)};
    d->endTimer.start(0);
}

void PageEngine::startTransfer(PageRequest request)
{
    request.limits = {.timeoutMs = d->timeoutMs, .maxBodyBytes = d->maxBodyBytes, .maxRedirects = 20};
    request.userAgent = d->userAgent;
    // Noted here because transferDone needs it for the request record.
    d->method = request.post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET");
    d->transfer.start(request, [this](TransferReply r) { transferDone(std::move(r)); });
}

void PageEngine::transferDone(TransferReply r)
{
    const QString where = r.effectiveUrl.isEmpty() ? d->address : QString::fromUtf8(r.effectiveUrl);
    emit requestEnded({d->method, d->address, r.status, r.body.size(), r.elapsedMs, r.failure});
    // PageTransfer has already dropped the finished transfer, so a running one is new. An active
    // timer likewise means a new load that needs no transfer, and a false busy means a plain Stop.
    // In each case this reply must not touch the current state.
    if (!d->busy || d->transfer.running() || d->endTimer.isActive())
        return; // a receiver stopped this load, and may have begun another
    const PageError failed = r.outcome == TransferOutcome::Network    ? PageError::Network
                             : r.outcome == TransferOutcome::Timeout  ? PageError::Timeout
                             : r.outcome == TransferOutcome::TooLarge ? PageError::TooLarge
                             : r.outcome == TransferOutcome::HttpError ? PageError::HttpStatus
                                                                       : PageError::None;
    if (failed == PageError::HttpStatus)
        d->retryAfterSeconds = r.retryAfterSeconds;
    if (failed != PageError::None) {
        finishLoad({}, failed, TransferFailureText(where, r), r.status);
        return;
    }
    // The final address is used, so the document's URL is the one reached after redirects.
    HtmlParseResult parsed = d->parsedPages.parse(r.body, r.contentType, QUrl::fromEncoded(r.effectiveUrl));
    finishLoad(parsed.document, parsed.error, parsed.errorText, r.status);
}

void PageEngine::finishLoad(HtmlDocument document, PageError error, QString errorText, int status)
{
    if (document.doc_)
        document.doc_->engine = this;
    d->document = std::move(document);
    d->error = error;
    d->errorText = std::move(errorText);
    d->httpStatus = status;
    d->busy = false;
    d->readyState = 4;
    // Must stay last: a receiver may call Navigate or Submit from here, so the state has to be
    // complete and busy already false.
    emit loadFinished(d->loadId);
}

} // namespace kestrine
