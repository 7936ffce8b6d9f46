// Country index page search and country file reading.

#include "countries/CountryFile.h"
#include "countries/WorldIndex.h"

#include <benchmark/benchmark.h>

using namespace kestrine;

namespace {

QString Link(int i)
{
    const QString code = QString(QChar(u'A' + i / 26 % 26)) + QChar(u'A' + i % 26);
    return QStringLiteral(R"(<a href="selecttown.asp?CountryID=%1">Country&nbsp;%1</a>)").arg(code);
}

// An index page of about 5 MB on one line: 250 links among filler.
void OneLineIndexPage(benchmark::State& state)
{
    QString page;
    for (int i = 0; i < 250; ++i)
        page += Link(i) + QString(20'000, u'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(CountriesFromIndexPage(page));
    state.SetBytesProcessed(state.iterations() * page.size() * 2);
}
BENCHMARK(OneLineIndexPage)->Unit(benchmark::kMillisecond);

// A page of the usual shape: one link per line.
void TypicalIndexPage(benchmark::State& state)
{
    QString page;
    for (int i = 0; i < 250; ++i)
        page += "<li>" + Link(i) + "</li>\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(CountriesFromIndexPage(page));
}
BENCHMARK(TypicalIndexPage)->Unit(benchmark::kMicrosecond);

void ParseShippedSizeCountryFile(benchmark::State& state)
{
    QString text;
    for (int i = 0; i < 250; ++i)
        text += QStringLiteral("%1=Country %1\r\n").arg(i, 2, 36);
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseCountryFile(text));
}
BENCHMARK(ParseShippedSizeCountryFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
