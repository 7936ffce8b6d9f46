#include "platform/HttpTransfer.h"

#include <QEventLoop>

#include <curl/curl.h>

#include <mutex>
#include <thread>
#include <unistd.h>

namespace kestrine {

namespace {

// Everything the worker thread touches while the transfer runs.
struct Job {
    HttpTransfer* owner = nullptr;
    QByteArray address;
    long timeoutMs = 0;
    const std::atomic<bool>* cancel = nullptr;
    bool inHeaderBlock = false;
    TransferResult result;
    char errorText[CURL_ERROR_SIZE] = {};

    // Queued to the owner's thread, so states arrive there in the order they happened.
    void report(TransferState state) const
    {
        HttpTransfer* target = owner;
        const int number = int(state);
        QMetaObject::invokeMethod(
            target, [target, number] { emit target->StateChanged(number); }, Qt::QueuedConnection);
    }
};

int OnResolverStart(void*, void*, void* clientp)
{
    static_cast<Job*>(clientp)->report(TransferState::ResolvingHost);
    return 0;
}

curl_socket_t OnOpenSocket(void* clientp, curlsocktype, curl_sockaddr* address)
{
    static_cast<Job*>(clientp)->report(TransferState::HostResolved);
    return ::socket(address->family, address->socktype, address->protocol);
}

int OnSocketMade(void* clientp, curl_socket_t, curlsocktype)
{
    static_cast<Job*>(clientp)->report(TransferState::Connecting);
    return CURL_SOCKOPT_OK;
}

int OnPrerequest(void* clientp, char*, char*, int, int)
{
    auto* job = static_cast<Job*>(clientp);
    job->report(TransferState::Connected);
    job->report(TransferState::Requesting);
    return CURL_PREREQFUNC_OK;
}

int OnDebug(CURL*, curl_infotype type, char*, size_t, void* clientp)
{
    if (type == CURLINFO_HEADER_OUT)
        static_cast<Job*>(clientp)->report(TransferState::RequestSent);
    return 0;
}

size_t OnHeader(char* data, size_t size, size_t count, void* clientp)
{
    // Called once per header line; a redirect gives one block per response.
    auto* job = static_cast<Job*>(clientp);
    const size_t length = size * count;
    const bool blankLine = length <= 2 && (length == 0 || data[0] == '\r' || data[0] == '\n');
    if (blankLine) {
        job->inHeaderBlock = false;
        job->report(TransferState::ResponseReceived);
    } else if (!job->inHeaderBlock) {
        job->inHeaderBlock = true;
        job->report(TransferState::ReceivingResponse);
    }
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* clientp)
{
    static_cast<Job*>(clientp)->result.body.append(data, qsizetype(size * count));
    return size * count;
}

int OnProgress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Job*>(clientp)->cancel->load() ? 1 : 0;
}

int OnCloseSocket(void* clientp, curl_socket_t socket)
{
    auto* job = static_cast<Job*>(clientp);
    job->report(TransferState::Disconnecting);
    const int closed = ::close(socket);
    job->report(TransferState::Disconnected);
    return closed;
}

void Describe(Job& job, CURLcode code)
{
    TransferResult& result = job.result;
    const QString address = QString::fromUtf8(job.address);
    if (code == CURLE_OK)
        return;
    const QString detail = job.errorText[0] ? QString::fromLocal8Bit(job.errorText)
                                            : QString::fromUtf8(curl_easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT) {
        result.outcome = TransferResult::Outcome::TimedOut;
        result.reason = QStringLiteral("The site did not answer %1 within %2 seconds. "
                                       "Check the site address and the network, then try again.")
                            .arg(address)
                            .arg(job.timeoutMs / 1000.0);
    } else if (code == CURLE_ABORTED_BY_CALLBACK && job.cancel->load()) {
        result.outcome = TransferResult::Outcome::Cancelled;
        result.reason = QStringLiteral("The transfer of %1 was cancelled.").arg(address);
    } else {
        result.outcome = TransferResult::Outcome::NetworkError;
        result.reason = QStringLiteral("Could not fetch %1: %2. "
                                       "Check the site address and the network, then try again.")
                            .arg(address, detail);
    }
}

void RunTransfer(Job& job)
{
    CURL* curl = curl_easy_init();
    if (!curl) {
        job.result.outcome = TransferResult::Outcome::NetworkError;
        job.result.reason = QStringLiteral("The HTTP library could not start a transfer.");
        job.report(TransferState::Error);
        return;
    }
    curl_easy_setopt(curl, CURLOPT_URL, job.address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, job.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, job.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, job.errorText);
    curl_easy_setopt(curl, CURLOPT_RESOLVER_START_FUNCTION, OnResolverStart);
    curl_easy_setopt(curl, CURLOPT_RESOLVER_START_DATA, &job);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &job);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, OnSocketMade);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &job);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnPrerequest);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &job);
    // The request-sent state comes only through the debug hook.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &job);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &job);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &job);

    const CURLcode code = curl_easy_perform(curl);
    TransferResult& result = job.result;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        result.contentType = contentType;
    Describe(job, code);
    if (code == CURLE_OK && result.httpStatus >= 400) {
        result.outcome = TransferResult::Outcome::HttpError;
        result.reason = QStringLiteral("The site answered %1 with HTTP status %2. "
                                       "Check the site address, or try again later.")
                            .arg(QString::fromUtf8(job.address))
                            .arg(result.httpStatus);
    }
    if (!result.ok())
        result.body.clear();
    // The fresh handle's connection closes here (the disconnect states).
    curl_easy_cleanup(curl);
    job.report(result.ok() ? TransferState::ResponseCompleted : TransferState::Error);
}

} // namespace

HttpTransfer::HttpTransfer(QObject* parent) : QObject(parent)
{
    // Must run once before any other thread uses the library.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpTransfer::~HttpTransfer() = default;

TransferResult HttpTransfer::get(const QString& address)
{
    if (busy_) {
        TransferResult refused;
        refused.outcome = TransferResult::Outcome::Busy;
        refused.reason = QStringLiteral("A transfer is already running; wait until it has ended.");
        return refused;
    }
    busy_ = true;
    cancelRequested_ = false;

    Job job;
    job.owner = this;
    job.address = address.toUtf8();
    job.timeoutMs = timeoutMs_;
    job.cancel = &cancelRequested_;

    QEventLoop loop;
    std::thread worker([&job, &loop] {
        RunTransfer(job);
        // Posted after every state, so the loop ends once they all were delivered.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends when the application quits: stop the transfer then.
    cancelRequested_ = true;
    worker.join();
    busy_ = false;
    return job.result;
}

} // namespace kestrine
