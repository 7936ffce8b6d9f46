#pragma once

// One transfer on a CurlEventLoop, as every download of the program makes it:
// the common options, the body kept under the size cap, the status line, and
// at the end one classified reply. The caller adds what is its own (address,
// cookies, form body, hooks) to easy() before start().

#include "platform/CurlEventLoop.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>

namespace kestrine {

enum class TransferOutcome {
    Completed, // a whole answer with a status below 400
    HttpError, // a whole answer with a status of 400 or more
    Network,   // no connection, a broken transfer, a bad address, too many redirects, ...
    Timeout,   // the whole transfer took longer than its time-out
    TooLarge,  // the body grew past the size cap
};

struct TransferReply {
    TransferOutcome outcome = TransferOutcome::Network;
    int status = 0;                // final HTTP status, 0 when none came
    QByteArray statusLine;         // e.g. "HTTP/1.1 500 Internal Server Error"
    QByteArray contentType;
    QByteArray effectiveUrl;       // after redirects
    QByteArray body;               // what came, also of a failed transfer
    QString failure;               // curl's explanation when the transfer failed
    qint64 retryAfterSeconds = -1; // a 429 or 503 answer's Retry-After; -1 when none
    bool connected = false;        // the request went out (or was about to)
    bool answered = false;         // an answer had begun
    qint64 elapsedMs = 0;          // from the start to the end of the transfer
    TransferLimits limits;         // the transfer ran under these
};

// What a transfer's end means, from curl's result, the size cap and the status.
TransferOutcome ClassifyTransfer(const CurlEnd& end, bool tooLarge, int status);

class CurlTransfer {
public:
    using Done = std::function<void(TransferReply)>;
    using HeaderObserver = std::function<void(const char* line, size_t length)>;

    explicit CurlTransfer(const TransferLimits& limits);
    ~CurlTransfer(); // a running transfer ends without calling done
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* easy() const { return easy_.get(); }
    // Sees each header line after the transfer has read it.
    void observeHeaders(HeaderObserver observer) { headerObserver_ = std::move(observer); }

    // done is called once, from the event loop; it may destroy this transfer.
    void start(CurlEventLoop& loop, Done done);
    void cancel();
    bool running() const { return !loop_.isNull(); }

private:
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    void finish(const CurlEnd& end);

    TransferLimits limits_;
    CurlEasy easy_;
    QPointer<CurlEventLoop> loop_; // while running
    Done done_;
    HeaderObserver headerObserver_;
    TransferReply reply_;
    bool tooLarge_ = false;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

} // namespace kestrine
