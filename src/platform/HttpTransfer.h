#pragma once

// The HTTP transfer component: one GET of an absolute address that gives the
// whole body or a reason why not, reporting numbered transfer states while it
// runs. The transfer runs on the Qt event loop (CurlEventLoop): get() starts it
// and returns; StateChanged and finished() follow from the event loop.

#include "platform/CurlTransfer.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

namespace kestrine {

struct HttpHooks;

// Transfer state numbers as StateChanged reports them.
enum class TransferState : int {
    None = 0,
    ResolvingHost = 1,
    HostResolved = 2,
    Connecting = 3,
    Connected = 4,
    Requesting = 5,
    RequestSent = 6,
    ReceivingResponse = 7,
    ResponseReceived = 8,
    Disconnecting = 9,
    Disconnected = 10,
    Error = 11,
    ResponseCompleted = 12,
};

struct TransferResult {
    enum class Outcome {
        Completed,  // status below 400, body complete
        HttpError,  // the site answered with a status of 400 or more
        NetworkError, // no connection, broken transfer, bad address, ...
        TimedOut,   // the whole transfer took longer than the time-out
        TooLarge,   // the body grew past the size cap
        Cancelled,  // cancel()
        Busy,       // get() called while another get() of this object runs
    };
    Outcome outcome = Outcome::Completed;
    QByteArray body;
    QByteArray contentType; // as the response's header gave it
    long httpStatus = 0;  // 0 when no response came
    QString reason;       // what failed, in words; empty when completed

    bool ok() const { return outcome == Outcome::Completed; }
};

class HttpTransfer : public QObject {
    Q_OBJECT

public:
    explicit HttpTransfer(QObject* parent = nullptr);
    ~HttpTransfer() override;

    // Bound of the whole transfer, connection included.
    void setTimeoutMs(int milliseconds) { timeoutMs_ = milliseconds; }
    int timeoutMs() const { return timeoutMs_; }
    void setMaxBodyBytes(qint64 bytes) { maxBodyBytes_ = bytes; }

    // Starts one GET with a fresh connection and returns. It ends in finished();
    // the last state reported before it is ResponseCompleted or Error. A get()
    // while another runs ends at once in finished() with Outcome::Busy.
    void get(const QString& address);
    bool busy() const { return job_ != nullptr; }

    // Ends a running get() at once with Outcome::Cancelled.
    void cancel();

    struct Job; // one GET in progress (HttpTransfer.cpp)

signals:
    void StateChanged(int State);
    void finished(const kestrine::TransferResult& result);

private:
    friend struct HttpHooks;
    void report(TransferState state);
    void end(TransferReply reply);

    int timeoutMs_ = kIndexTimeoutMs;
    qint64 maxBodyBytes_ = kMaxBodyBytes;
    std::unique_ptr<Job> job_;
};

} // namespace kestrine

Q_DECLARE_METATYPE(kestrine::TransferResult)
