// What the files cost one search: 50 lines buffered and written to the .part
// file, and the journal told of the search state (2 KB). With many unfinished
// countries in the journal (a run of every country, killed early), the cost
// of a search must stay that of its own country. Run in the folder given by
// KESTRINE_BENCH_FOLDER (default: the temporary folder) to compare disks.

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
    const QByteArray searchState(2048, 'p');
    for (int i = 0; i < state.range(0); ++i)
        journal.put(JournalEntry{QStringLiteral("Q%1").arg(i), searchState, 0, 0, QStringLiteral("a*"), false});
    CountryOutput out(journal, dir.path(), QStringLiteral("FR"));
    out.begin(JournalEntry::Afresh(QStringLiteral("FR")));
    QStringList lines;
    for (int i = 0; i < 50; ++i)
        lines << QStringLiteral("Saint-Town %1|Region %2|48.85|2.35|35|FR").arg(i).arg(i % 7);
    qint32 towns = 0;
    for (auto _ : state) {
        for (const QString& line : lines)
            out.appendLine(line);
        towns += 50;
        out.endSearch(searchState, towns, QStringLiteral("lag*"));
    }
}
// Countries besides FR that the journal holds as unfinished.
BENCHMARK(BM_OneSearch)->Arg(0)->Arg(250)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
