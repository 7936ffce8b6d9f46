#include "platform/PageTransfer.h"

#include <QSocketNotifier>

#include <curl/curl.h>

#include <mutex>

namespace kestrine {

namespace {

CURLM* Multi(void* p) { return static_cast<CURLM*>(p); }
CURL* Easy(void* p) { return static_cast<CURL*>(p); }

void GlobalInitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

PageTransfer::PageTransfer(QObject* parent) : QObject(parent)
{
    GlobalInitOnce();
    multi_ = curl_multi_init();
    share_ = curl_share_init();
    if (!multi_ || !share_)
        qFatal("libcurl could not be initialised");
    curl_share_setopt(static_cast<CURLSH*>(share_), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(static_cast<CURLSH*>(share_), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_multi_setopt(Multi(multi_), CURLMOPT_SOCKETFUNCTION, &PageTransfer::onSocket);
    curl_multi_setopt(Multi(multi_), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(Multi(multi_), CURLMOPT_TIMERFUNCTION, &PageTransfer::onTimer);
    curl_multi_setopt(Multi(multi_), CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PageTransfer::timeoutReached);
}

PageTransfer::~PageTransfer()
{
    releaseEasy();
    curl_multi_cleanup(Multi(multi_)); // closes kept connections; may call onSocket
    for (Watch& w : watches_) {
        delete w.read;
        delete w.write;
    }
    watches_.clear();
    curl_share_cleanup(static_cast<CURLSH*>(share_));
}

void PageTransfer::start(const PageRequest& request, std::function<void(PageResponse)> done)
{
    cancel();
    CURL* easy = curl_easy_init();
    if (!easy)
        qFatal("libcurl could not create a transfer");
    easy_ = easy;
    done_ = std::move(done);
    response_ = PageResponse();
    maxBodyBytes_ = request.maxBodyBytes;
    tooLarge_ = false;
    errorBuffer_[0] = '\0';

    curl_easy_setopt(easy, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookie engine on, in memory only
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // every encoding curl can decode
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0 (X11; Linux x86_64) Kestrine/2");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &PageTransfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &PageTransfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (!request.referer.isEmpty())
        curl_easy_setopt(easy, CURLOPT_REFERER, request.referer.constData());

    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html,application/xhtml+xml,*/*;q=0.8");
    if (request.post) {
        headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).constData());
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.constData());
    }
    headers_ = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl_multi_add_handle(Multi(multi_), easy); // asks for a timeout of 0: the transfer begins from the event loop
}

void PageTransfer::cancel()
{
    done_ = nullptr;
    releaseEasy();
}

void PageTransfer::releaseEasy()
{
    if (easy_) {
        curl_multi_remove_handle(Multi(multi_), Easy(easy_));
        curl_easy_cleanup(Easy(easy_));
        easy_ = nullptr;
    }
    if (headers_) {
        curl_slist_free_all(static_cast<curl_slist*>(headers_));
        headers_ = nullptr;
    }
}

int PageTransfer::onSocket(void*, int fd, int what, void* self, void*)
{
    static_cast<PageTransfer*>(self)->watchSocket(fd, what);
    return 0;
}

int PageTransfer::onTimer(void*, long timeoutMs, void* self)
{
    auto* t = static_cast<PageTransfer*>(self);
    if (timeoutMs < 0)
        t->timer_.stop();
    else
        t->timer_.start(static_cast<int>(timeoutMs)); // never call curl back from inside its callback
    return 0;
}

void PageTransfer::watchSocket(int fd, int what)
{
    Watch& w = watches_[fd];
    auto retire = [](QSocketNotifier*& n) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater(); // may be the notifier whose signal is being handled
            n = nullptr;
        }
    };
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !w.read) {
        w.read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(w.read, &QSocketNotifier::activated, this, [this, fd] { socketReady(fd, CURL_CSELECT_IN); });
    } else if (!wantRead) {
        retire(w.read);
    }
    if (wantWrite && !w.write) {
        w.write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(w.write, &QSocketNotifier::activated, this, [this, fd] { socketReady(fd, CURL_CSELECT_OUT); });
    } else if (!wantWrite) {
        retire(w.write);
    }
    if (what == CURL_POLL_REMOVE)
        watches_.remove(fd);
}

void PageTransfer::socketReady(int fd, int eventMask)
{
    int running = 0;
    curl_multi_socket_action(Multi(multi_), fd, eventMask, &running);
    collectFinished();
}

void PageTransfer::timeoutReached()
{
    int running = 0;
    curl_multi_socket_action(Multi(multi_), CURL_SOCKET_TIMEOUT, 0, &running);
    collectFinished();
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

void PageTransfer::collectFinished()
{
    CURLMsg* msg = nullptr;
    int left = 0;
    bool finished = false;
    CURLcode code = CURLE_OK;
    while ((msg = curl_multi_info_read(Multi(multi_), &left))) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
            finished = true;
            code = msg->data.result;
        }
    }
    if (!finished)
        return;

    CURL* easy = Easy(easy_);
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
