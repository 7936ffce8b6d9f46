/*
 * Sets up a fresh libcurl handle for each request and runs it on the event loop. What must outlast
 * a request sits in the share handle, while cancel() clears the rest, both before a start and
 * after an end.
 */
#include "platform/PageTransfer.h"

namespace kestrine {

PageTransfer::PageTransfer(QObject* parent) : QObject(parent), share_(MakeCurlShare())
{
    // Cookies would otherwise vanish with each transfer's own handle.
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

PageTransfer::~PageTransfer()
{
    // Members die in reverse order, headers_ before transfer_; cancel() frees the transfer first.
    cancel();
}

void PageTransfer::start(const PageRequest& request, std::function<void(TransferReply)> done)
{
    cancel();
    transfer_ = std::make_unique<CurlTransfer>(request.limits);
    CURL* easy = transfer_->easy();
    curl_easy_setopt(easy, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(easy, CURLOPT_SHARE, share_.get());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookie engine on, in memory only
    if (!request.userAgent.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.constData()); // libcurl copies it
    if (!request.referer.isEmpty())
        curl_easy_setopt(easy, CURLOPT_REFERER, request.referer.constData());

    AppendHeader(headers_, "Accept: text/html,application/xhtml+xml,*/*;q=0.8");
    if (request.post) {
        AppendHeader(headers_, "Content-Type: " + request.contentType);
        // An empty Expect header stops libcurl from waiting for a "100 Continue" answer.
        AppendHeader(headers_, "Expect:");
        // Must precede COPYPOSTFIELDS, which copies this many bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.constData());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());

    transfer_->start(loop_, [this, done = std::move(done)](TransferReply reply) mutable {
        // Moved to a local because cancel() may destroy this callback.
        auto finished = std::move(done);
        cancel(); // frees the transfer, which is done with itself
        if (finished)
            finished(std::move(reply)); // last: it may start the next transfer
    });
}

void PageTransfer::cancel()
{
    // libcurl does not copy the header list, so its user goes first.
    transfer_.reset();
    headers_.reset();
}

} // namespace kestrine
