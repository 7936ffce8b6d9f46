#include "platform/PageEngine.h"

#include "platform/DomOperations.h"
#include "platform/HtmlPageParser.h"
#include "platform/PageTransfer.h"
#include "platform/ParsedPageCache.h"

#include <QTimer>

namespace kestrine {

struct PageEngine::Impl {
    PageTransfer transfer;
    ParsedPageCache parsedPages;
    HtmlDocument document;
    bool busy = false;
    int readyState = 0;
    PageError error = PageError::None;
    QString errorText;
    int httpStatus = 0;
    qint64 retryAfterSeconds = -1;
    int timeoutMs = 60000;
    qint64 maxBodyBytes = 32 * 1024 * 1024;
    QString address;          // of the load in progress or last finished, for messages
    quint64 generation = 0;   // tells a stale queued completion from the current load
};

namespace {

QString Seconds(int ms)
{
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
}

QString ReasonOf(const QByteArray& statusLine)
{
    // "HTTP/1.1 500 Internal Server Error" -> "Internal Server Error"
    const QList<QByteArray> parts = statusLine.split(' ');
    return parts.size() > 2 ? QString::fromLatin1(statusLine.mid(parts[0].size() + parts[1].size() + 2)).trimmed()
                            : QString();
}

} // namespace

PageEngine::PageEngine(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}

PageEngine::~PageEngine()
{
    d->transfer.cancel();
}

void PageEngine::Navigate(const QString& address)
{
    if (d->busy)
        Stop();
    beginLoad(address);
    const QUrl url(address.trimmed());
    const quint64 generation = d->generation;
    if (url.toString() == QLatin1String("about:blank")) {
        QTimer::singleShot(0, this, [this, generation] {
            if (generation != d->generation)
                return;
            HtmlParseResult blank = ParseHtmlPage(QByteArray(), "text/html", QUrl(QStringLiteral("about:blank")));
            finishLoad(blank.document, PageError::None, QString(), 0);
        });
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        QTimer::singleShot(0, this, [this, generation, address] {
            if (generation != d->generation)
                return;
            finishLoad({}, PageError::Network,
                       QStringLiteral("Cannot load \"%1\": it is not an http or https address. Check the site address.")
                           .arg(address),
                       0);
        });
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
    d->transfer.cancel();
    finishLoad({}, PageError::Cancelled, QStringLiteral("Loading %1 was stopped.").arg(d->address), 0);
}

bool PageEngine::Busy() const { return d->busy; }

int PageEngine::ReadyState() const { return d->readyState; }

HtmlDocument PageEngine::Document() const { return d->busy ? HtmlDocument() : d->document; }

PageError PageEngine::error() const { return d->error; }

QString PageEngine::errorText() const { return d->errorText; }

int PageEngine::httpStatus() const { return d->httpStatus; }

qint64 PageEngine::retryAfterSeconds() const { return d->retryAfterSeconds; }

void PageEngine::setTimeoutMs(int ms) { d->timeoutMs = ms > 0 ? ms : 60000; }

void PageEngine::setMaxBodyBytes(qint64 bytes) { d->maxBodyBytes = bytes > 0 ? bytes : 32 * 1024 * 1024; }

void PageEngine::submitForm(const HtmlElement& form, const HtmlElement& submitter)
{
    // Only the document on show can submit, and not while another load runs.
    if (d->busy || form.isNull() || form.doc_ != d->document.doc_)
        return;
    const FormSubmission s = BuildFormSubmission(*form.doc_, form.node_, submitter.node_);
    if (!s.navigates)
        return;
    PageRequest request;
    request.url = s.url;
    request.post = s.post;
    request.body = s.body;
    request.contentType = s.contentType;
    request.referer = form.doc_->url.toEncoded();
    beginLoad(QString::fromUtf8(s.url));
    startTransfer(request);
}

void PageEngine::beginLoad(const QString& address)
{
    ++d->generation;
    d->busy = true;
    d->readyState = 1;
    d->document = HtmlDocument();
    d->error = PageError::None;
    d->errorText.clear();
    d->httpStatus = 0;
    d->retryAfterSeconds = -1;
    d->address = address;
}

void PageEngine::startTransfer(PageRequest request)
{
    request.timeoutMs = d->timeoutMs;
    request.maxBodyBytes = d->maxBodyBytes;
    d->transfer.start(request, [this](PageResponse r) { transferDone(std::move(r)); });
}

void PageEngine::transferDone(PageResponse r)
{
    const QString where = r.effectiveUrl.isEmpty() ? d->address : QString::fromUtf8(r.effectiveUrl);
    switch (r.outcome) {
    case PageResponse::Outcome::Network:
        finishLoad({}, PageError::Network,
                   QStringLiteral("Could not load %1: %2. Check the site address and the network connection, and "
                                  "that the site is running.")
                       .arg(where, r.failure),
                   r.status);
        return;
    case PageResponse::Outcome::Timeout:
        finishLoad({}, PageError::Timeout,
                   QStringLiteral("No complete answer from %1 within %2 s (%3). The site may be down or slow; "
                                  "check the site address or try again later.")
                       .arg(where, Seconds(d->timeoutMs), r.failure),
                   r.status);
        return;
    case PageResponse::Outcome::TooLarge:
        finishLoad({}, PageError::TooLarge,
                   QStringLiteral("The page %1 is larger than %2 MiB, so loading it was stopped. Check the site "
                                  "address.")
                       .arg(where, QString::number(d->maxBodyBytes / (1024.0 * 1024.0), 'g', 4)),
                   r.status);
        return;
    case PageResponse::Outcome::Completed:
        break;
    }
    if (r.status >= 400) {
        d->retryAfterSeconds = r.retryAfterSeconds;
        const QString reason = ReasonOf(r.statusLine);
        finishLoad({}, PageError::HttpStatus,
                   QStringLiteral("The site answered %1 with HTTP status %2%3. Check the site address, or try "
                                  "again later if the site has trouble.")
                       .arg(where, QString::number(r.status), reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)),
                   r.status);
        return;
    }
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
    emit loadFinished();
}

} // namespace kestrine
