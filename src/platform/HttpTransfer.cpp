#include "platform/HttpTransfer.h"

#include "platform/TransferMessages.h"

#include <unistd.h>

namespace kestrine {

// One GET: its own transfer group (so that no cached connection or DNS answer
// skips a state) and its transfer.
struct HttpTransfer::Job {
    Job(HttpTransfer* owner, const QString& address, const TransferLimits& limits)
        : owner(owner), address(address.toUtf8()), transfer(limits)
    {
    }
    HttpTransfer* owner;
    QByteArray address;
    CurlEventLoop loop;
    CurlTransfer transfer; // after the loop: taken out of it before the loop goes
    bool inHeaderBlock = false;
};

using Job = HttpTransfer::Job;

// Hooks of the transfer phases, in the order they fire on a fresh connection.
// They only record and report: libcurl is never called back from inside them.
struct HttpHooks {
    static int resolving(void*, void*, void* clientp)
    {
        static_cast<Job*>(clientp)->owner->report(TransferState::ResolvingHost);
        return 0;
    }
    static curl_socket_t openSocket(void* clientp, curlsocktype, curl_sockaddr* address)
    {
        static_cast<Job*>(clientp)->owner->report(TransferState::HostResolved);
        return ::socket(address->family, address->socktype, address->protocol);
    }
    static int socketMade(void* clientp, curl_socket_t, curlsocktype)
    {
        static_cast<Job*>(clientp)->owner->report(TransferState::Connecting);
        return CURL_SOCKOPT_OK;
    }
    static int prerequest(void* clientp, char*, char*, int, int)
    {
        auto* job = static_cast<Job*>(clientp);
        job->owner->report(TransferState::Connected);
        job->owner->report(TransferState::Requesting);
        return CURL_PREREQFUNC_OK;
    }
    static int debug(CURL*, curl_infotype type, char*, size_t, void* clientp)
    {
        if (type == CURLINFO_HEADER_OUT)
            static_cast<Job*>(clientp)->owner->report(TransferState::RequestSent);
        return 0;
    }
    static void header(Job& job, const char* data, size_t length)
    {
        // Called once per header line; a redirect gives one block per response.
        const bool blankLine = length <= 2 && (length == 0 || data[0] == '\r' || data[0] == '\n');
        if (blankLine) {
            job.inHeaderBlock = false;
            job.owner->report(TransferState::ResponseReceived);
        } else if (!job.inHeaderBlock) {
            job.inHeaderBlock = true;
            job.owner->report(TransferState::ReceivingResponse);
        }
    }
    static int closeSocket(void* clientp, curl_socket_t socket)
    {
        auto* job = static_cast<Job*>(clientp);
        job->owner->report(TransferState::Disconnecting);
        const int closed = ::close(socket);
        job->owner->report(TransferState::Disconnected);
        return closed;
    }
};

HttpTransfer::HttpTransfer(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<kestrine::TransferResult>();
}

HttpTransfer::~HttpTransfer()
{
    job_.reset(); // while this object is whole: the hooks report to it
}

void HttpTransfer::report(TransferState state)
{
    // Queued, so that states arrive in order and a handler may cancel or start a transfer.
    const int number = int(state);
    QMetaObject::invokeMethod(this, [this, number] { emit StateChanged(number); }, Qt::QueuedConnection);
}

void HttpTransfer::get(const QString& address)
{
    if (job_) {
        TransferResult refused;
        refused.outcome = TransferResult::Outcome::Busy;
        refused.reason = QStringLiteral("A transfer is already running; wait until it has ended.");
        QMetaObject::invokeMethod(this, [this, refused] { emit finished(refused); }, Qt::QueuedConnection);
        return;
    }
    job_ = std::make_unique<Job>(this, address,
                                 TransferLimits{.timeoutMs = timeoutMs_, .maxBodyBytes = maxBodyBytes_, .maxRedirects = 5});
    Job& job = *job_;
    CURL* curl = job.transfer.easy();
    curl_easy_setopt(curl, CURLOPT_URL, job.address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs_));
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L); // the connection closes: the disconnect states
    curl_easy_setopt(curl, CURLOPT_RESOLVER_START_FUNCTION, &HttpHooks::resolving);
    curl_easy_setopt(curl, CURLOPT_RESOLVER_START_DATA, &job);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &HttpHooks::openSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &job);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &HttpHooks::socketMade);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &job);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &HttpHooks::prerequest);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &job);
    // The request-sent state comes only through the debug hook.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &HttpHooks::debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &job);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &HttpHooks::closeSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &job);
    job.transfer.observeHeaders([&job](const char* data, size_t length) { HttpHooks::header(job, data, length); });
    job.transfer.start(job.loop, [this](TransferReply reply) { end(std::move(reply)); });
}

void HttpTransfer::cancel()
{
    if (!job_)
        return;
    TransferResult result;
    result.outcome = TransferResult::Outcome::Cancelled;
    result.reason = QStringLiteral("The transfer of %1 was cancelled.").arg(QString::fromUtf8(job_->address));
    job_.reset();
    report(TransferState::Error);
    QMetaObject::invokeMethod(this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}

void HttpTransfer::end(TransferReply reply)
{
    using Outcome = TransferResult::Outcome;
    TransferResult result;
    switch (reply.outcome) {
    case TransferOutcome::Completed: result.outcome = Outcome::Completed; break;
    case TransferOutcome::HttpError: result.outcome = Outcome::HttpError; break;
    case TransferOutcome::Network: result.outcome = Outcome::NetworkError; break;
    case TransferOutcome::Timeout: result.outcome = Outcome::TimedOut; break;
    case TransferOutcome::TooLarge: result.outcome = Outcome::TooLarge; break;
    }
    result.httpStatus = reply.status;
    result.contentType = reply.contentType;
    result.reason = TransferFailureText(QString::fromUtf8(job_->address), reply);
    if (result.ok())
        result.body = std::move(reply.body);
    job_.reset(); // its transfer group is on the stack of this call, and allows it
    report(result.ok() ? TransferState::ResponseCompleted : TransferState::Error);
    QMetaObject::invokeMethod(this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}

} // namespace kestrine
