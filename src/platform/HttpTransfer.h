#pragma once

// The HTTP transfer component: one GET of an absolute address that gives the
// whole body or a reason why not, reporting numbered transfer states while it
// runs. The transfer runs on a worker thread; get() waits in a local event loop,
// so the window keeps painting and handling input, and StateChanged is emitted on
// the thread that owns this object (the UI thread).

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>

namespace kestrine {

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
        Cancelled,  // cancel() or the application quit while waiting
        Busy,       // get() called while another get() of this object runs
    };
    Outcome outcome = Outcome::Completed;
    QByteArray body;
    QByteArray contentType; // the response's Content-Type header; empty when none
    long httpStatus = 0;  // 0 when no response came
    QString reason;       // what failed, in words; empty when completed

    bool ok() const { return outcome == Outcome::Completed; }
};

class HttpTransfer : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMs = 30000;

    explicit HttpTransfer(QObject* parent = nullptr);
    ~HttpTransfer() override;

    // Bound of the whole transfer, connection included.
    void setTimeoutMs(int milliseconds) { timeoutMs_ = milliseconds; }
    int timeoutMs() const { return timeoutMs_; }

    // One GET with a fresh connection. Returns when the transfer is over; the
    // last state reported is ResponseCompleted or Error.
    TransferResult get(const QString& address);
    bool busy() const { return busy_; }

    // Ends a running get() soon with Outcome::Cancelled (callable from handlers
    // that run during get()).
    void cancel() { cancelRequested_ = true; }

signals:
    void StateChanged(int State);

private:
    int timeoutMs_ = DefaultTimeoutMs;
    bool busy_ = false;
    std::atomic<bool> cancelRequested_ = false;
};

} // namespace kestrine
