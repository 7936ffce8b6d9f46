// The floor for a harvest: a minimal libcurl loop that sends the harvest's
// request sequence (search page, then the form's result address, refining
// depth-first on the cut-off notice) over one reused connection, and reads
// nothing but the notice. Prints the same figures as the harvest bench.

#include "ProcessTimes.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

namespace {

CURL* g_curl = nullptr;
// Holds the latest answer only; each Get() empties it first.
std::string g_body;
std::string g_site;
int g_searches = 0;

size_t Collect(char* data, size_t size, size_t count, void*)
{
    g_body.append(data, size * count);
    return size * count;
}

// Fetches one address into g_body. libcurl reports success for an HTTP error page too, so the
// status is checked separately; it stays 0 when no answer came.
bool Get(const std::string& url)
{
    g_body.clear();
    curl_easy_setopt(g_curl, CURLOPT_URL, url.c_str());
    const CURLcode rc = curl_easy_perform(g_curl);
    long status = 0;
    curl_easy_getinfo(g_curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK || status >= 400) {
        std::fprintf(stderr, "raw_fetch: %s failed: %s (HTTP %ld)\n", url.c_str(), curl_easy_strerror(rc), status);
        return false;
    }
    return true;
}

// One search is two requests, and only the second answer is examined. If "b" is cut off, it goes
// on with "ba" to "bz", and a cut-off "ba" leads to "baa" before "bb" is tried. A failed request
// returns false through all levels and ends the run.
bool Search(const std::string& code, const std::string& stem)
{
    if (!Get(g_site + "/selecttown.asp?CountryID=" + code + "&loc=Unspecified"))
        return false;
    if (!Get(g_site + "/selecttown.asp?Search=" + stem + "*&CountryID=" + code + "&cmdFind=Find"))
        return false;
    ++g_searches;
    // Looked up before the recursion, which overwrites g_body.
    const size_t notice = g_body.find("cut-off after 200 towns");
    if (notice == std::string::npos || notice == 0)
        return true;
    for (char c = 'a'; c <= 'z'; ++c)
        if (!Search(code, stem + c))
            return false;
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: harvest_raw_fetch SITE CODE...\n");
        return 2;
    }
    g_site = argv[1];
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The one handle serves every request, which is what keeps the connection reusable; Get()
    // changes nothing but its address.
    g_curl = curl_easy_init();
    curl_easy_setopt(g_curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(g_curl, CURLOPT_ACCEPT_ENCODING, "");

    // The clocks start after the libcurl setup, but opening the connection falls within the
    // measured time.
    const double cpu0 = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 2; i < argc; ++i)
        for (char c = 'a'; c <= 'z'; ++c)
            if (!Search(argv[i], std::string(1, c)))
                return 1;
    const double wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuS = CpuSeconds() - cpu0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024.
    std::printf("raw     searches=%d wall_s=%.3f cpu_s=%.3f searches_per_s=%.1f cpu_ms_per_search=%.3f peak_rss_mb=%.1f\n",
                g_searches, wallS, cpuS, g_searches / wallS, 1000 * cpuS / g_searches, double(u.ru_maxrss) / 1024);
    curl_easy_cleanup(g_curl);
    curl_global_cleanup();
    return 0;
}
