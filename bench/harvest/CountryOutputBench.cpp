// What the files cost one search: 50 lines buffered and written to the .part
// file, and the journal rewritten with a search state of 2 KB. Run in the
// folder given by KESTRINE_BENCH_FOLDER (default: the temporary folder) to
// compare disks.

#include "harvest/files/CountryOutput.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

using namespace kestrine;

namespace {

void BM_OneSearch(benchmark::State& state)
{
    const QByteArray base = qgetenv("KESTRINE_BENCH_FOLDER");
    QTemporaryDir dir(base.isEmpty() ? QString() : QString::fromLocal8Bit(base) + QStringLiteral("/benchXXXXXX"));
    HarvestJournal journal(dir.path());
    CountryOutput out(journal, dir.path(), QStringLiteral("FR"));
    out.begin();
    QStringList lines;
    for (int i = 0; i < 50; ++i)
        lines << QStringLiteral("Saint-Town %1|Region %2|48.85|2.35|35|FR").arg(i).arg(i % 7);
    const QByteArray searchState(2048, 'p');
    qint32 towns = 0;
    for (auto _ : state) {
        for (const QString& line : lines)
            out.appendLine(line);
        towns += 50;
        out.endSearch(searchState, towns, QStringLiteral("lag*"));
    }
}
BENCHMARK(BM_OneSearch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
