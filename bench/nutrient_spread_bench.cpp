// One "Nutrient Spread" pass over the 100 × 100 map with the timer ticked.

#include "nutrients.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Whole values 0 to 100 as the game's start-up fill gives them: most neighbours
// differ by more than 5, so nearly every pair exchanges.
MapGrid freshMap()
{
    std::mt19937 generator(12345u);
    std::uniform_int_distribution<int> value(0, 100);
    MapGrid map{100, 100, 32, std::vector<double>(10000)};
    for (double& cell : map.cells) {
        cell = value(generator);
    }
    return map;
}

const TickTimer ticked{0.1, 0.0, true};

void freshMapPass(benchmark::State& state)
{
    const MapGrid fresh = freshMap();
    MapGrid map = fresh;
    for (auto _ : state) {
        // Every pass smooths the map; start each from the fresh one so that every
        // pass measures the same work.
        state.PauseTiming();
        std::copy(fresh.cells.begin(), fresh.cells.end(), map.cells.begin());
        state.ResumeTiming();
        spreadNutrients(&ticked, map);
        benchmark::DoNotOptimize(map.cells.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(map.cells.size() * sizeof(double)));
}
BENCHMARK(freshMapPass);

// A map after the exchanges have died down: the comparisons without the divisions.
void settledMapPass(benchmark::State& state)
{
    MapGrid map{100, 100, 32, std::vector<double>(10000, 50.0)};
    for (auto _ : state) {
        spreadNutrients(&ticked, map);
        benchmark::DoNotOptimize(map.cells.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(map.cells.size() * sizeof(double)));
}
BENCHMARK(settledMapPass);

} // namespace

BENCHMARK_MAIN();
