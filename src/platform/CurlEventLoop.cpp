#include "platform/CurlEventLoop.h"

#include <QSocketNotifier>

namespace kestrine {

CurlEventLoop::CurlEventLoop(QObject* parent) : QObject(parent), multi_(MakeCurlMulti())
{
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &CurlEventLoop::onSocket);
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &CurlEventLoop::onTimer);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlEventLoop::~CurlEventLoop()
{
    for (auto it = running_.begin(); it != running_.end(); ++it)
        curl_multi_remove_handle(multi_.get(), it.key());
    running_.clear();
    multi_.reset(); // closes kept connections; may call onSocket
    for (Watch& w : watches_) {
        delete w.read;
        delete w.write;
    }
    watches_.clear();
}

void CurlEventLoop::add(CURL* easy, std::function<void(CURLcode)> done)
{
    running_.insert(easy, std::move(done));
    curl_multi_add_handle(multi_.get(), easy); // asks for a time-out of 0: the transfer begins from the event loop
}

void CurlEventLoop::remove(CURL* easy)
{
    if (running_.remove(easy) > 0)
        curl_multi_remove_handle(multi_.get(), easy);
}

int CurlEventLoop::onSocket(CURL*, curl_socket_t fd, int what, void* self, void*)
{
    static_cast<CurlEventLoop*>(self)->watchSocket(int(fd), what);
    return 0;
}

int CurlEventLoop::onTimer(CURLM*, long timeoutMs, void* self)
{
    auto* loop = static_cast<CurlEventLoop*>(self);
    if (timeoutMs < 0)
        loop->timer_.stop();
    else
        loop->timer_.start(int(timeoutMs)); // never call curl back from inside its callback
    return 0;
}

void CurlEventLoop::watchSocket(int fd, int what)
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
        connect(w.read, &QSocketNotifier::activated, this, [this, fd] { act(fd, CURL_CSELECT_IN); });
    } else if (!wantRead) {
        retire(w.read);
    }
    if (wantWrite && !w.write) {
        w.write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(w.write, &QSocketNotifier::activated, this, [this, fd] { act(fd, CURL_CSELECT_OUT); });
    } else if (!wantWrite) {
        retire(w.write);
    }
    if (what == CURL_POLL_REMOVE)
        watches_.remove(fd);
}

void CurlEventLoop::act(curl_socket_t fd, int eventMask)
{
    int running = 0;
    curl_multi_socket_action(multi_.get(), fd, eventMask, &running);
    collectFinished();
}

void CurlEventLoop::collectFinished()
{
    CURLMsg* msg = nullptr;
    int left = 0;
    QList<QPair<CURL*, CURLcode>> finished;
    while ((msg = curl_multi_info_read(multi_.get(), &left)))
        if (msg->msg == CURLMSG_DONE)
            finished.append({msg->easy_handle, msg->data.result});
    for (const auto& [easy, code] : finished) {
        auto it = running_.find(easy);
        if (it == running_.end())
            continue;
        std::function<void(CURLcode)> done = std::move(it.value());
        running_.erase(it);
        curl_multi_remove_handle(multi_.get(), easy);
        if (done)
            done(code); // may add the next transfer, or end this loop's owner's interest
    }
}

} // namespace kestrine
