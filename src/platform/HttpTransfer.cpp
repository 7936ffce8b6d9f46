#include "platform/HttpTransfer.h"

#include <QTimer>

#include <unistd.h>

namespace kestrine {

// One GET: its own transfer group (so that no cached connection or DNS answer
// skips a state), its handle and what it has received.
struct HttpTransfer::Job {
    HttpTransfer* owner = nullptr;
    CurlEventLoop loop;
    CurlEasy easy = MakeCurlEasy();
    QByteArray address;
    qint64 maxBodyBytes = 0;
    bool inHeaderBlock = false;
    bool connected = false;
    bool answering = false;   // a response has begun
    bool tooLarge = false;
    TransferResult result;
    char errorText[CURL_ERROR_SIZE] = {};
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
        job->connected = true;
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
    static size_t header(char* data, size_t size, size_t count, void* clientp)
    {
        // Called once per header line; a redirect gives one block per response.
        auto* job = static_cast<Job*>(clientp);
        const size_t length = size * count;
        job->answering = true;
        const bool blankLine = length <= 2 && (length == 0 || data[0] == '\r' || data[0] == '\n');
        if (blankLine) {
            job->inHeaderBlock = false;
            job->owner->report(TransferState::ResponseReceived);
        } else if (!job->inHeaderBlock) {
            job->inHeaderBlock = true;
            job->owner->report(TransferState::ReceivingResponse);
        }
        return length;
    }
    static size_t body(char* data, size_t size, size_t count, void* clientp)
    {
        auto* job = static_cast<Job*>(clientp);
        const size_t n = size * count;
        if (job->result.body.size() + qint64(n) > job->maxBodyBytes) {
            job->tooLarge = true;
            return 0; // ends the transfer
        }
        job->result.body.append(data, qsizetype(n));
        return n;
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
    if (job_)
        job_->loop.remove(job_->easy.get());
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
    job_ = std::make_unique<Job>();
    Job& job = *job_;
    job.owner = this;
    job.address = address.toUtf8();
    job.maxBodyBytes = maxBodyBytes_;

    CURL* curl = job.easy.get();
    SetCommonOptions(curl, {.timeoutMs = timeoutMs_, .maxBodyBytes = maxBodyBytes_, .maxRedirects = 5});
    curl_easy_setopt(curl, CURLOPT_URL, job.address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs_));
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L); // the connection closes: the disconnect states
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, job.errorText);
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
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpHooks::header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpHooks::body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &HttpHooks::closeSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &job);
    job.loop.add(curl, [this](CURLcode code) { end(code); });
}

void HttpTransfer::cancel()
{
    if (!job_)
        return;
    job_->loop.remove(job_->easy.get());
    TransferResult result;
    result.outcome = TransferResult::Outcome::Cancelled;
    result.reason = QStringLiteral("The transfer of %1 was cancelled.").arg(QString::fromUtf8(job_->address));
    job_.reset();
    report(TransferState::Error);
    QMetaObject::invokeMethod(this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}

void HttpTransfer::end(CURLcode code)
{
    Job& job = *job_;
    TransferResult& result = job.result;
    const QString address = QString::fromUtf8(job.address);
    const QString seconds = QString::number(timeoutMs_ / 1000.0);
    curl_easy_getinfo(job.easy.get(), CURLINFO_RESPONSE_CODE, &result.httpStatus);
    if (char* type = nullptr; curl_easy_getinfo(job.easy.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        result.contentType = type;
    const QString detail = job.errorText[0] ? QString::fromLocal8Bit(job.errorText)
                                            : QString::fromUtf8(curl_easy_strerror(code));
    if (code == CURLE_OK && result.httpStatus >= 400) {
        result.outcome = TransferResult::Outcome::HttpError;
        result.reason = QStringLiteral("The site answered %1 with HTTP status %2. "
                                       "Check the site address, or try again later.")
                            .arg(address)
                            .arg(result.httpStatus);
    } else if (job.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.outcome = TransferResult::Outcome::TooLarge;
        result.reason = QStringLiteral("The page %1 is larger than %2 MiB, so its download was stopped. "
                                       "Check the site address.")
                            .arg(address)
                            .arg(double(maxBodyBytes_) / (1024 * 1024), 0, 'g', 4);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.outcome = TransferResult::Outcome::TimedOut;
        if (job.answering)
            result.reason = QStringLiteral("The site began to answer %1 but had not finished after %2 seconds "
                                           "(%3 bytes received). Try again later, or check the site address.")
                                .arg(address, seconds)
                                .arg(result.body.size());
        else if (job.connected)
            result.reason = QStringLiteral("The site accepted the connection for %1 but sent no answer within %2 "
                                           "seconds. Try again later, or check the site address.")
                                .arg(address, seconds);
        else
            result.reason = QStringLiteral("The site did not answer %1 within %2 seconds. "
                                           "Check the site address and the network, then try again.")
                                .arg(address, seconds);
    } else if (code != CURLE_OK) {
        result.outcome = TransferResult::Outcome::NetworkError;
        result.reason = QStringLiteral("Could not fetch %1: %2. "
                                       "Check the site address and the network, then try again.")
                            .arg(address, detail);
    }
    if (!result.ok())
        result.body.clear();
    report(result.ok() ? TransferState::ResponseCompleted : TransferState::Error);
    // The job's transfer group is on the stack of this call: free it from the event loop.
    Job* done = job_.release();
    const TransferResult finalResult = std::move(done->result);
    QMetaObject::invokeMethod(this, [this, done, finalResult] {
        delete done;
        emit finished(finalResult);
    }, Qt::QueuedConnection);
}

} // namespace kestrine
