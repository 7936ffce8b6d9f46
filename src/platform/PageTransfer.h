#pragma once

// One page transfer at a time over libcurl on the Qt event loop (CurlEventLoop).
// Cookies, DNS answers and open connections are kept between transfers.

#include "platform/CurlEventLoop.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace kestrine {

struct PageRequest {
    QByteArray url;          // absolute, encoded
    bool post = false;
    QByteArray body;         // POST body
    QByteArray contentType;  // POST body type
    QByteArray referer;      // empty: none
    int timeoutMs = 60000;
    qint64 maxBodyBytes = 32 * 1024 * 1024;
};

struct PageResponse {
    enum class Outcome { Completed, Network, Timeout, TooLarge };
    Outcome outcome = Outcome::Network;
    int status = 0;               // final HTTP status, 0 when none came
    QByteArray statusLine;        // e.g. "HTTP/1.1 500 Internal Server Error"
    QByteArray contentType;
    QByteArray effectiveUrl;      // after redirects
    QByteArray body;
    QString failure;              // curl's explanation when not Completed
    qint64 retryAfterSeconds = -1; // a 429 or 503 answer's Retry-After; -1 when none
};

class PageTransfer : public QObject {
    Q_OBJECT
public:
    explicit PageTransfer(QObject* parent = nullptr);
    ~PageTransfer() override;
    PageTransfer(const PageTransfer&) = delete;
    PageTransfer& operator=(const PageTransfer&) = delete;

    // Starts a transfer (cancelling any running one); done is called once, from the
    // event loop, when it ends. A cancelled transfer never calls done.
    void start(const PageRequest& request, std::function<void(PageResponse)> done);
    void cancel();
    bool running() const { return easy_ != nullptr; }

private:
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    void finished(CURLcode code);
    void releaseEasy();

    CurlEventLoop loop_;
    CurlShare share_;
    CurlEasy easy_;          // of the running transfer
    CurlHeaderList headers_;
    std::function<void(PageResponse)> done_;
    PageResponse response_;
    qint64 maxBodyBytes_ = 0;
    bool tooLarge_ = false;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

} // namespace kestrine
