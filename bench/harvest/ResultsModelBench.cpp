// The results list at the size of a harvest of every country: the cost of one
// append at 10 and at 100,000 rows, and the memory a row takes at 150,000.

#include "harvest/model/ResultsModel.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QCoreApplication>
#include <QString>

using namespace kestrine;

namespace {

// Towns shaped like the gazetteer's: names of 5 to 16 letters, a few dozen
// regions per country, about 250 countries.
TownRecord SyntheticTown(int i)
{
    static const QStringList countries = [] {
        QStringList list;
        for (int c = 0; c < 250; ++c)
            list << QStringLiteral("Country number %1").arg(c);
        return list;
    }();
    TownRecord t;
    t.countryCode = QStringLiteral("CC");
    t.countryName = countries.at((i / 600) % countries.size());
    t.region = QStringLiteral("Region %1").arg((i * 7) % 40);
    QString name(5 + (i * 31) % 12, u'a');
    for (int k = 0; k < name.size(); ++k)
        name[k] = QChar(u'a' + (i * (k + 3)) % 26);
    t.town = name;
    t.latitude = 40 + (i % 1000) / 100.0;
    t.longitude = 8 + (i % 777) / 100.0;
    t.altitude = i % 3000;
    return t;
}

void BM_AppendRowAt(benchmark::State& state)
{
    const int existing = int(state.range(0));
    ResultsModel model;
    for (int i = 0; i < existing; ++i)
        model.append(SyntheticTown(i));
    const TownRecord town = SyntheticTown(existing);
    int appended = 0;
    for (auto _ : state) {
        model.append(town);
        if (++appended == 10000) { // stay near the measured size
            state.PauseTiming();
            model.clear();
            for (int i = 0; i < existing; ++i)
                model.append(SyntheticTown(i));
            appended = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_AppendRowAt)->Arg(10)->Arg(100000);

void BM_MemoryPerRowAt150000(benchmark::State& state)
{
    constexpr int kRows = 150000;
    for (auto _ : state) {
        // Heap in use, large (mmapped) blocks included.
        auto heap = [] {
            const struct mallinfo2 m = mallinfo2();
            return m.uordblks + m.hblkhd;
        };
        const size_t before = heap();
        ResultsModel model;
        qint64 chars = 0;
        for (int i = 0; i < kRows; ++i) {
            const TownRecord town = SyntheticTown(i);
            chars += town.town.size();
            model.append(town);
        }
        const size_t after = heap();
        state.counters["heap_bytes_per_row"] = double(after - before) / kRows;
        state.counters["model_bytes_per_row"] = double(model.memoryBytes()) / kRows;
        state.counters["avg_town_chars"] = double(chars) / kRows;
    }
}
BENCHMARK(BM_MemoryPerRowAt150000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
