/*
 * Times how a town search result page is parsed, read and loaded. The first three benchmarks work
 * on markup held in memory and split the cost into parsing alone, parsing plus reading, and
 * reading alone. The last two fetch the 200-row page from a PageServer on its own thread, once
 * through PageEngine and once through plain libcurl, so the gap between them is what the engine
 * adds, its parsing and the table read included. ReadResultTable is the reading step shared by the
 * benchmarks that look into the document.
 */
#include "ResultPageMarkup.h"

#include "platform/EventPump.h"
#include "platform/HtmlPageParser.h"
#include "platform/PageEngine.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <thread>

namespace kestrine::bench {
namespace {

// Handed to the parser as the page's address; nothing is requested from it.
const QUrl kUrl(QStringLiteral("http://127.0.0.1/selecttown.asp"));

// What the town search reads of a result page: the body markup (for the notice) and
// every cell of every row of the third table.
int ReadResultTable(const HtmlDocument& doc)
{
    // The notice adds 1 to the sum, so the result depends on this scan too and the scan counts as
    // used work.
    int characters = doc.body().innerHTML().contains(QStringLiteral("cut-off after 200 towns")) ? 1 : 0;
    // The nested menu table counts as well: banner is 0, menu is 1, towns is 2.
    const HtmlElement table = doc.tags(QStringLiteral("TABLE")).value(2);
    for (const HtmlElement& row : table.rows())
        for (const HtmlElement& cell : row.cells())
            characters += static_cast<int>(cell.innerText().size());
    return characters;
}

void BM_ParseResultPage(benchmark::State& state)
{
    // Built before the loop, so that generating the markup stays out of the timing.
    const QByteArray page = QByteArray::fromStdString(ResultPageMarkup(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        HtmlParseResult r = ParseHtmlPage(page, "text/html; charset=utf-8", kUrl);
        benchmark::DoNotOptimize(r.document.isNull());
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_ParseResultPage)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ParseAndReadResultTable(benchmark::State& state)
{
    const QByteArray page = QByteArray::fromStdString(ResultPageMarkup(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        HtmlParseResult r = ParseHtmlPage(page, "text/html; charset=utf-8", kUrl);
        benchmark::DoNotOptimize(ReadResultTable(r.document));
    }
    // Items are town rows, without the header row: 1,000 iterations at 200 rows report 200,000
    // items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseAndReadResultTable)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ReadResultTable(benchmark::State& state)
{
    const QByteArray page = QByteArray::fromStdString(ResultPageMarkup(static_cast<int>(state.range(0))));
    // Parsed once, ahead of the loop; each iteration walks the same document.
    const HtmlDocument doc = ParseHtmlPage(page, "text/html; charset=utf-8", kUrl).document;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadResultTable(doc));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadResultTable)->Arg(200)->Unit(benchmark::kMicrosecond);

// A local server sending the 200-row page, for loads through the engine and through
// a bare libcurl loop on one kept-alive connection (the engine's target speed).
class PageServer {
public:
    // The page is filled before the server listens, because the handler reads page_ from the
    // server's side without a lock. Binding comes before the thread starts, so port_ is known by
    // the time url() is called, and the wait at the end holds back the first request until the
    // server loop runs.
    PageServer()
    {
        page_ = ResultPageMarkup(200);
        server_.Get("/selecttown.asp", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(page_, "text/html; charset=utf-8");
        });
        // As the local site: no Nagle stall between headers and body, and no compression
        // (the library picks brotli when a client accepts it: ~30 ms per result page).
        server_.set_tcp_nodelay(true);
        server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
            const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
            // Unhandled passes the request on to the route above, now without the header.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread sits in listen_after_bind() until stop(), so joining first would wait for ever,
    // and destroying an unjoined thread would end the program.
    ~PageServer()
    {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/selecttown.asp"; }

private:
    std::string page_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

void BM_EngineLoadAndRead(benchmark::State& state)
{
    // Declared before the engine, so it is destroyed after it and outlives its client.
    PageServer server;
    PageEngine engine;
    const QString url = QString::fromStdString(server.url());
    for (auto _ : state) {
        engine.Navigate(url);
        PumpEvents();
        // Loading advances through events on this thread, so the wait has to keep pumping them.
        while (engine.Busy() || engine.ReadyState() != 4)
            PumpEventsWaiting();
        if (engine.error() != PageError::None) {
            state.SkipWithError(engine.errorText().toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(ReadResultTable(engine.Document()));
    }
}
// Real time, because the server's work and the socket waits do not show in this thread's CPU time.
BENCHMARK(BM_EngineLoadAndRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    // Any other count than the one received makes libcurl abort the transfer with a write error.
    return size * count;
}

void BM_RawCurlLoad(benchmark::State& state)
{
    PageServer server;
    // One handle for all iterations, which lets libcurl keep the connection open between loads.
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, server.url().c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // as the engine asks
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(easy) != CURLE_OK) {
            state.SkipWithError("curl failed");
            break;
        }
        benchmark::DoNotOptimize(body.size());
    }
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_RawCurlLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace kestrine::bench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the engine runs on the Qt event loop
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows; whatever is left is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
