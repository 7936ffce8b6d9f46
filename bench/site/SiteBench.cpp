// How fast the local site loads the gazetteer and answers a result page.
// Uses the full gazetteer (data/cities1000.txt) when present, else the test extract.

#include "site/Gazetteer.h"
#include "site/SiteServer.h"
#include "site/SitePages.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <thread>

using namespace kestrine::site;

namespace {

std::string GazetteerFile()
{
    const std::string full = KESTRINE_SOURCE_DIR "/data/cities1000.txt";
    return std::filesystem::exists(full) ? full : KESTRINE_SOURCE_DIR "/tests/data/towns-extract.txt";
}

const Gazetteer& Shared()
{
    static const Gazetteer g = Gazetteer::LoadFile(GazetteerFile(), LoadPlaceNames());
    return g;
}

void BM_LoadGazetteer(benchmark::State& state)
{
    const std::string file = GazetteerFile();
    for (auto _ : state) {
        Gazetteer g = Gazetteer::LoadFile(file, LoadPlaceNames());
        benchmark::DoNotOptimize(g.Towns().data());
        state.counters["towns"] = static_cast<double>(g.Towns().size());
    }
}
BENCHMARK(BM_LoadGazetteer)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the server does for one result page of 200 towns with the cut-off notice.
void BM_ResultPage(benchmark::State& state)
{
    const Gazetteer& g = Shared();
    for (auto _ : state) {
        const SearchResult result = g.Search("DE", "s*", kMaxTowns);
        std::string page = ResultPage("DE", "Germany", "s*", result);
        benchmark::DoNotOptimize(page.data());
    }
}
BENCHMARK(BM_ResultPage)->Unit(benchmark::kMicrosecond);

// The dearest page with every variation: the country with the most towns, all
// of them matching and ranked by code point, names with line breaks and aliases.
void BM_ResultPageAllVariations(benchmark::State& state)
{
    static const Gazetteer g = Gazetteer::LoadFile(GazetteerFile(), LoadPlaceNames(), {},
                                                   SearchRules{Folding::Decomposition, RowOrder::CodePoint});
    const NameDisplay display{true, true, 10};
    for (auto _ : state) {
        const SearchResult result = g.Search("US", "*", kMaxTowns);
        std::string page = ResultPage("US", "United States", "*", result, FormMethod::Get, display);
        benchmark::DoNotOptimize(page.data());
    }
}
BENCHMARK(BM_ResultPageAllVariations)->Unit(benchmark::kMicrosecond);

// The same page fetched over a kept-alive HTTP connection on 127.0.0.1.
void BM_ResultPageOverHttp(benchmark::State& state)
{
    const Gazetteer& g = Shared();
    httplib::Server server;
    MountSite(server, g, SiteOptions{});
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&server] { server.listen_after_bind(); });
    {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        for (auto _ : state) {
            auto res = client.Get("/selecttown.asp?Search=s*&CountryID=DE&cmdFind=Find");
            if (!res || res->status != 200) {
                state.SkipWithError("request failed");
                break;
            }
            benchmark::DoNotOptimize(res->body.data());
        }
    }
    server.stop();
    thread.join();
}
BENCHMARK(BM_ResultPageOverHttp)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
