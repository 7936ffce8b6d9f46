#include "platform/CurlEventLoop.h"

#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>

namespace kestrine {

CurlEventLoop::CurlEventLoop(QObject* parent) : QObject(parent), multi_(MakeCurlMulti())
{
    CURLM* multi = multi_.get();
    if (curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlEventLoop::onSocket) != CURLM_OK
        || curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this) != CURLM_OK
        || curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlEventLoop::onTimer) != CURLM_OK
        || curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this) != CURLM_OK)
        qFatal("libcurl could not hand its transfers to the event loop");
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlEventLoop::~CurlEventLoop()
{
    for (auto it = running_.cbegin(); it != running_.cend(); ++it)
        if (it->inGroup)
            takeOut(it.key());
    running_.clear();
    multi_.reset(); // closes kept connections; may call onSocket
    for (Watch& w : watches_) {
        delete w.read;
        delete w.write;
    }
    watches_.clear();
}

void CurlEventLoop::add(CURL* easy, Done done)
{
    remove(easy); // a handle added again starts over
    const quint64 id = ++lastId_;
    running_.insert(easy, Transfer{id, false, std::move(done)});
    // Asks for a time-out of 0: the transfer begins from the event loop.
    const CURLMcode added = curl_multi_add_handle(multi_.get(), easy);
    if (added == CURLM_OK) {
        running_[easy].inGroup = true;
        return;
    }
    // Refused: it ends like any transfer, from the event loop, so that the caller
    // is never left waiting and never called back from inside add().
    QMetaObject::invokeMethod(this, [this, easy, id, added] { deliver({Ending{easy, id, CurlEnd{CURLE_OK, added}}}); },
                              Qt::QueuedConnection);
}

void CurlEventLoop::remove(CURL* easy)
{
    const auto it = running_.constFind(easy);
    if (it == running_.cend())
        return;
    const bool inGroup = it->inGroup;
    running_.erase(it);
    if (inGroup)
        takeOut(easy);
}

void CurlEventLoop::takeOut(CURL* easy)
{
    // Fails only when called from inside one of curl's callbacks: the handle
    // would stay in the group after its owner has freed it.
    [[maybe_unused]] const CURLMcode removed = curl_multi_remove_handle(multi_.get(), easy);
    Q_ASSERT_X(removed == CURLM_OK, "CurlEventLoop", curl_multi_strerror(removed));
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
    collectFinished(curl_multi_socket_action(multi_.get(), fd, eventMask, &running));
}

void CurlEventLoop::collectFinished(CURLMcode groupCode)
{
    QList<Ending> endings;
    CURLMsg* msg = nullptr;
    int left = 0;
    while ((msg = curl_multi_info_read(multi_.get(), &left))) {
        const auto it = running_.constFind(msg->easy_handle);
        if (msg->msg == CURLMSG_DONE && it != running_.cend())
            endings.append(Ending{msg->easy_handle, it->id, CurlEnd{msg->data.result, CURLM_OK}});
    }
    if (groupCode != CURLM_OK) {
        // curl could not drive the group on: no transfer in it would ever end by itself.
        for (auto it = running_.cbegin(); it != running_.cend(); ++it)
            if (it->inGroup && std::none_of(endings.cbegin(), endings.cend(), [&](const Ending& e) { return e.easy == it.key(); }))
                endings.append(Ending{it.key(), it->id, CurlEnd{CURLE_OK, groupCode}});
    }
    deliver(endings);
}

void CurlEventLoop::deliver(const QList<Ending>& endings)
{
    const QPointer<CurlEventLoop> alive(this);
    for (const Ending& e : endings) {
        const auto it = running_.find(e.easy);
        if (it == running_.end() || it->id != e.id)
            continue; // an earlier done removed it (its handle may be freed, its address reused)
        Done done = std::move(it->done);
        const bool inGroup = it->inGroup;
        running_.erase(it);
        if (inGroup)
            takeOut(e.easy);
        if (done)
            done(e.end); // may add or remove transfers, free handles, or destroy this loop
        if (!alive)
            return;
    }
}

} // namespace kestrine
