/*
 * Creates libcurl handles and gives transfers their shared settings. Each maker runs the global
 * initialisation first and ends the program on failure, so callers need not check for null.
 */
#include "platform/CurlHandles.h"

#include "KestrineConfig.h"

#include <QtGlobal>

#include <mutex>

namespace kestrine {

void CurlGlobalInit()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the one initialisation is done, so none creates a
    // handle too early.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            qFatal("libcurl could not be initialised");
    });
}

CurlEasy MakeCurlEasy()
{
    CurlGlobalInit();
    CurlEasy easy(curl_easy_init());
    if (!easy)
        qFatal("libcurl could not create a transfer");
    return easy;
}

CurlMulti MakeCurlMulti()
{
    CurlGlobalInit();
    CurlMulti multi(curl_multi_init());
    if (!multi)
        qFatal("libcurl could not create a transfer group");
    return multi;
}

CurlShare MakeCurlShare()
{
    CurlGlobalInit();
    CurlShare share(curl_share_init());
    if (!share)
        qFatal("libcurl could not create a shared cache");
    return share;
}

void AppendHeader(CurlHeaderList& list, const QByteArray& line)
{
    // The result is the head of the list: a new one for an empty list, otherwise the one already
    // owned. Hence the release before the reset, which would otherwise free the very list it is to
    // keep.
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (!grown)
        qFatal("libcurl could not add a header");
    (void)list.release();
    list.reset(grown);
}

QByteArray UserAgent()
{
    static const QByteArray agent = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        return QByteArray("Kestrine/") + QByteArray::number(KESTRINE_VERSION_MAJOR) + '.'
            + QByteArray::number(KESTRINE_VERSION_MINOR) + '.' + QByteArray::number(KESTRINE_VERSION_PATCH)
            + " (town harvester; libcurl/" + QByteArray(info && info->version ? info->version : "?") + ')';
    }();
    return agent;
}

void SetCommonOptions(CURL* easy, const TransferLimits& limits)
{
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // every encoding libcurl can decode
    // Without this, libcurl may time name lookups with a signal, which does not suit a program
    // with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(limits.timeoutMs));
    // Refuses a body whose announced length is over the cap; CurlTransfer::onBody counts the bytes
    // that arrive.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, UserAgent().constData()); // libcurl copies it
}

} // namespace kestrine
