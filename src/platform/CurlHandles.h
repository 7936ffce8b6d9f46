#pragma once

// libcurl for the whole program: one initialisation, owning handles, and the
// options every transfer shares (the page engine's and the country index's).

#include <QByteArray>

#include <curl/curl.h>

#include <memory>

namespace kestrine {

// Initialises libcurl once; every handle maker below calls it first.
void CurlGlobalInit();

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlShareDeleter {
    void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct CurlHeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlShare = std::unique_ptr<CURLSH, CurlShareDeleter>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlHeaderListDeleter>;

// The makers end the program when libcurl cannot make a handle (out of memory).
CurlEasy MakeCurlEasy();
CurlMulti MakeCurlMulti();
CurlShare MakeCurlShare();
// Appends one header line to a list (an empty list is made on first use).
void AppendHeader(CurlHeaderList& list, const QByteArray& line);

// "Kestrine/MAJOR.MINOR.PATCH (town harvester; libcurl/x.y.z)".
QByteArray UserAgent();

// The bounds of a download, and the one place for their defaults. A page of the
// town-lookup site may take a minute; the country index download has always
// been given half that.
inline constexpr int kPageTimeoutMs = 60000;
inline constexpr int kIndexTimeoutMs = 30000;
inline constexpr qint64 kMaxBodyBytes = 32 * 1024 * 1024;

struct TransferLimits {
    int timeoutMs = kPageTimeoutMs;     // the whole transfer
    qint64 maxBodyBytes = kMaxBodyBytes; // a larger body ends the transfer
    long maxRedirects = 20;
};

// Sets what every transfer of the program shares: http and https only (also
// after redirects), redirects followed, every body encoding libcurl can decode,
// no signals, the time-out, the size cap and the User-Agent.
void SetCommonOptions(CURL* easy, const TransferLimits& limits);

} // namespace kestrine
