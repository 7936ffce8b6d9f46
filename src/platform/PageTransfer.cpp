#include "platform/PageTransfer.h"

namespace kestrine {

PageTransfer::PageTransfer(QObject* parent) : QObject(parent), share_(MakeCurlShare())
{
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

PageTransfer::~PageTransfer()
{
    releaseEasy();
}

void PageTransfer::start(const PageRequest& request, std::function<void(PageResponse)> done)
{
    cancel();
    easy_ = MakeCurlEasy();
    CURL* easy = easy_.get();
    done_ = std::move(done);
    response_ = PageResponse();
    maxBodyBytes_ = request.maxBodyBytes;
    tooLarge_ = false;
    errorBuffer_[0] = '\0';

    SetCommonOptions(easy, {.timeoutMs = request.timeoutMs, .maxBodyBytes = request.maxBodyBytes, .maxRedirects = 20});
    curl_easy_setopt(easy, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(easy, CURLOPT_SHARE, share_.get());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookie engine on, in memory only
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &PageTransfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &PageTransfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (!request.referer.isEmpty())
        curl_easy_setopt(easy, CURLOPT_REFERER, request.referer.constData());

    AppendHeader(headers_, "Accept: text/html,application/xhtml+xml,*/*;q=0.8");
    if (request.post) {
        AppendHeader(headers_, "Content-Type: " + request.contentType);
        AppendHeader(headers_, "Expect:");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.constData());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());

    loop_.add(easy, [this](CURLcode code) { finished(code); });
}

void PageTransfer::cancel()
{
    done_ = nullptr;
    releaseEasy();
}

void PageTransfer::releaseEasy()
{
    if (easy_)
        loop_.remove(easy_.get());
    easy_.reset();
    headers_.reset();
}

size_t PageTransfer::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<PageTransfer*>(self);
    const size_t n = size * count;
    if (t->response_.body.size() + static_cast<qint64>(n) > t->maxBodyBytes_) {
        t->tooLarge_ = true;
        return 0; // aborts the transfer
    }
    t->response_.body.append(data, static_cast<qsizetype>(n));
    return n;
}

size_t PageTransfer::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<PageTransfer*>(self);
    const size_t n = size * count;
    if (n > 5 && qstrncmp(data, "HTTP/", 5) == 0)
        t->response_.statusLine = QByteArray(data, static_cast<qsizetype>(n)).trimmed();
    return n;
}

void PageTransfer::finished(CURLcode code)
{
    CURL* easy = easy_.get();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response_.status = static_cast<int>(status);
    if (char* type = nullptr; curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        response_.contentType = type;
    if (char* url = nullptr; curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        response_.effectiveUrl = url;
    if (curl_off_t wait = 0; (status == 429 || status == 503)
        && curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0)
        response_.retryAfterSeconds = qint64(wait);

    if (code == CURLE_OK) {
        response_.outcome = PageResponse::Outcome::Completed;
    } else if (tooLarge_ || code == CURLE_FILESIZE_EXCEEDED) {
        response_.outcome = PageResponse::Outcome::TooLarge;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        response_.outcome = PageResponse::Outcome::Timeout;
    } else {
        response_.outcome = PageResponse::Outcome::Network;
    }
    if (code != CURLE_OK) {
        response_.failure = QString::fromUtf8(curl_easy_strerror(code));
        if (errorBuffer_[0])
            response_.failure += QStringLiteral(" (") + QString::fromUtf8(errorBuffer_).trimmed() + QLatin1Char(')');
    }
    releaseEasy();
    auto done = std::move(done_);
    done_ = nullptr;
    PageResponse response = std::move(response_);
    response_ = PageResponse();
    if (done)
        done(std::move(response)); // last: it may start the next transfer
}

} // namespace kestrine
