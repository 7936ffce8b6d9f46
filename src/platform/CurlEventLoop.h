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

class CurlEventLoop : public QObject {
    Q_OBJECT
public:
    explicit CurlEventLoop(QObject* parent = nullptr);
    ~CurlEventLoop() override;
    CurlEventLoop(const CurlEventLoop&) = delete;
    CurlEventLoop& operator=(const CurlEventLoop&) = delete;

    CURLM* multi() const { return multi_.get(); }

    // Starts a transfer; done is called once, from the event loop, when it
    // ends (the handle is then already out of the loop). The caller keeps
    // the handle alive until then, or until remove().
    void add(CURL* easy, std::function<void(CURLcode)> done);
    // Takes a transfer out without calling its done.
    void remove(CURL* easy);

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    static int onSocket(CURL* easy, curl_socket_t fd, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watchSocket(int fd, int what);
    void act(curl_socket_t fd, int eventMask);
    void collectFinished();

    CurlMulti multi_;
    QTimer timer_;
    QHash<int, Watch> watches_;
    QHash<CURL*, std::function<void(CURLcode)>> running_;
};

} // namespace kestrine
