/*
 * Runs one curl handle on an event loop and turns its end into a single classified reply. Starting
 * clears what the last run left and registers with the loop; while curl works, its body and header
 * callbacks fill the reply, and the loop's end callback completes it and hands it to the caller.
 * The loop pointer doubles as the running mark, so one object can serve several runs in turn.
 */
#include "platform/CurlTransfer.h"

namespace kestrine {

TransferOutcome ClassifyTransfer(const CurlEnd& end, bool tooLarge, int status)
{
    // Comes first because a group failure arrives with code CURLE_OK and would otherwise pass for
    // a whole answer.
    if (end.groupCode != CURLM_OK)
        return TransferOutcome::Network;
    if (end.code == CURLE_OK)
        return status >= 400 ? TransferOutcome::HttpError : TransferOutcome::Completed;
    // When onBody refuses data, curl reports a mere write error, so only the flag tells an
    // oversized body from a network failure.
    if (tooLarge || end.code == CURLE_FILESIZE_EXCEEDED)
        return TransferOutcome::TooLarge;
    if (end.code == CURLE_OPERATION_TIMEDOUT)
        return TransferOutcome::Timeout;
    return TransferOutcome::Network;
}

CurlTransfer::CurlTransfer(const TransferLimits& limits) : limits_(limits), easy_(MakeCurlEasy())
{
    CURL* easy = easy_.get();
    SetCommonOptions(easy, limits_);
    // curl keeps the raw addresses of this object and its buffer, so the object must stay in place
    // while the handle lives.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
}

CurlTransfer::~CurlTransfer()
{
    // Takes the handle out of the loop before the members, and with them the handle, are
    // destroyed.
    cancel();
}

void CurlTransfer::start(CurlEventLoop& loop, Done done)
{
    cancel();
    reply_ = TransferReply();
    reply_.limits = limits_;
    tooLarge_ = false;
    errorBuffer_[0] = '\0';
    done_ = std::move(done);
    loop_ = &loop;
    loop.add(easy_.get(), [this](CurlEnd end) { finish(end); });
}

void CurlTransfer::cancel()
{
    if (loop_)
        loop_->remove(easy_.get());
    loop_ = nullptr;
    done_ = nullptr;
}

size_t CurlTransfer::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    const size_t n = size * count;
    // Checked before appending, so the body never passes the cap: with a cap of 100 and 90 bytes
    // held, 10 more fit, while a chunk of 11 is dropped whole.
    if (t->reply_.body.size() + qint64(n) > t->limits_.maxBodyBytes) {
        t->tooLarge_ = true;
        return 0; // ends the transfer
    }
    t->reply_.body.append(data, qsizetype(n));
    return n;
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    const size_t n = size * count;
    t->reply_.answered = true;
    // Each answer in a redirect chain brings its own status line, so the last one stays.
    if (n > 5 && qstrncmp(data, "HTTP/", 5) == 0)
        t->reply_.statusLine = QByteArray(data, qsizetype(n)).trimmed();
    if (t->headerObserver_)
        t->headerObserver_(data, n);
    return n;
}

void CurlTransfer::finish(const CurlEnd& end)
{
    CURL* easy = easy_.get();
    TransferReply reply = std::move(reply_);
    reply_ = TransferReply();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    reply.status = int(status);
    if (char* type = nullptr; curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        reply.contentType = type;
    if (char* url = nullptr; curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        reply.effectiveUrl = url;
    if (curl_off_t wait = 0; (status == 429 || status == 503)
        && curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0)
        reply.retryAfterSeconds = qint64(wait);
    // curl counts in microseconds: 1234567 becomes 1234 ms.
    if (curl_off_t total = 0; curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &total) == CURLE_OK)
        reply.elapsedMs = qint64(total / 1000);
    if (curl_off_t sent = 0; curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sent) == CURLE_OK && sent > 0)
        reply.connected = true;

    reply.outcome = ClassifyTransfer(end, tooLarge_, reply.status);
    if (end.groupCode != CURLM_OK) {
        reply.failure = QStringLiteral("the transfer could not be run (%1)").arg(QString::fromUtf8(curl_multi_strerror(end.groupCode)));
    } else if (end.code != CURLE_OK) {
        reply.failure = QString::fromUtf8(curl_easy_strerror(end.code));
        if (errorBuffer_[0])
            reply.failure += QStringLiteral(" (") + QString::fromUtf8(errorBuffer_).trimmed() + QLatin1Char(')');
    }

    // Clearing the members before the call lets done start this transfer again, and the local copy
    // keeps the callback alive even if done destroys this object.
    Done done = std::move(done_);
    done_ = nullptr;
    loop_ = nullptr;
    if (done)
        done(std::move(reply)); // last: it may destroy this transfer
}

} // namespace kestrine
