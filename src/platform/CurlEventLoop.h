#pragma once

// libcurl's multi interface driven by the Qt event loop: curl's sockets are
// watched by socket notifiers and its time-outs by a timer, so transfers run
// while the program waits for events, and each ends in a callback from the
// event loop. Several transfers may run at once.

#include "platform/CurlHandles.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

class QSocketNotifier;

namespace kestrine {

// How a transfer ended: curl's result, or the transfer group's own failure
// (the transfer could not be added, or curl could not drive it on).
struct CurlEnd {
    CURLcode code = CURLE_OK;
    CURLMcode groupCode = CURLM_OK;
    bool ok() const { return code == CURLE_OK && groupCode == CURLM_OK; }
};

class CurlEventLoop : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(CurlEnd)>;

    explicit CurlEventLoop(QObject* parent = nullptr);
    ~CurlEventLoop() override;
    CurlEventLoop(const CurlEventLoop&) = delete;
    CurlEventLoop& operator=(const CurlEventLoop&) = delete;

    // Starts a transfer; done is called once, from the event loop, when it
    // ends (the handle is then already out of the loop), also when curl
    // refuses it. The caller keeps the handle alive until then, or until
    // remove(). done may free its handle, add or remove transfers, or
    // destroy this loop. Adding a running handle again starts it over.
    void add(CURL* easy, Done done);
    // Takes a transfer out without calling its done.
    void remove(CURL* easy);
    int transfers() const { return int(running_.size()); }

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    struct Transfer {
        quint64 id = 0;  // a freed handle's address may come back for a new transfer
        bool inGroup = false;
        Done done;
    };
    struct Ending {
        CURL* easy = nullptr;
        quint64 id = 0;
        CurlEnd end;
    };
    static int onSocket(CURL* easy, curl_socket_t fd, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watchSocket(int fd, int what);
    void act(curl_socket_t fd, int eventMask);
    void takeOut(CURL* easy);
    // Ends what curl reports finished; when the group failed, every other transfer too.
    void collectFinished(CURLMcode groupCode);
    void deliver(const QList<Ending>& endings);

    CurlMulti multi_;
    QTimer timer_;
    QHash<int, Watch> watches_;
    QHash<CURL*, Transfer> running_;
    quint64 lastId_ = 0;
};

} // namespace kestrine
