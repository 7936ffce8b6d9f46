#pragma once

// One page transfer at a time over libcurl on the Qt event loop (CurlEventLoop).
// Cookies, DNS answers and open connections are kept between transfers.

#include "platform/CurlTransfer.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

namespace kestrine {

struct PageRequest {
    QByteArray url;          // absolute, encoded
    bool post = false;
    QByteArray body;         // POST body
    QByteArray contentType;  // POST body type
    QByteArray referer;      // empty: none
    QByteArray userAgent;    // empty: the program's own (UserAgent())
    TransferLimits limits;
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
    void start(const PageRequest& request, std::function<void(TransferReply)> done);
    void cancel();
    bool running() const { return transfer_ != nullptr; }

private:
    CurlEventLoop loop_;
    CurlShare share_;
    std::unique_ptr<CurlTransfer> transfer_; // the running one
    CurlHeaderList headers_;                 // of the running one
};

} // namespace kestrine
