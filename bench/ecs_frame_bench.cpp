// One world frame (`progress()`) of a world shaped like the game's: the named
// entities, the prefab and its one instance, a named query and ten systems in five
// phases with small bodies, the gated ones reading their timer through a captured
// handle on every call, with and without an idle REST server. Counts heap allocations
// made during the timed frames, and reports the process's resident memory once the
// world is set up (run one variant alone, e.g. --benchmark_filter=rest:1, for a figure
// no other variant left its memory in).
#include <benchmark/benchmark.h>
#include <flecs.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "game_shaped_world.h"

static std::atomic<int64_t> heap_allocations{0};

// The replacements below pair malloc with free; GCC cannot see through that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void *operator new(std::size_t size) {
    heap_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t size, std::align_val_t align) {
    heap_allocations.fetch_add(1, std::memory_order_relaxed);
    size_t a = static_cast<size_t>(align);
    if (void *p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// The process's resident set in bytes, from /proc/self/statm (its second field, in
// pages); 0 where that cannot be read.
double residentBytes() {
    long pages = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%*d %ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// range(0): 1 with the REST server listening (no request waiting), 0 without it.
void BM_GameFrame(benchmark::State &state) {
    const bool withRest = state.range(0) != 0;
    ecs_test::GameShapedWorld game({.rest = withRest ? ecs_test::RestServer::FreePort : ecs_test::RestServer::Off});
    if (withRest && game.port == 0) {
        state.SkipWithError("REST server did not start");
        return;
    }
    flecs::world &world = game.world;
    for (int i = 0; i < 10; i++) world.progress(); // warm up: pipeline, caches
    state.counters["rss_mib_after_setup"] = residentBytes() / (1024.0 * 1024.0);
    game.systemCalls = 0;
    int64_t heap_before = heap_allocations.load();
    int64_t os_before = ecs_os_api_malloc_count;
    for (auto _ : state) world.progress();
    int64_t frames = (int64_t)state.iterations();
    state.counters["allocs_per_frame"] =
        (double)(heap_allocations.load() - heap_before + ecs_os_api_malloc_count - os_before) / (double)frames;
    state.counters["calls_per_frame"] = (double)game.systemCalls / (double)frames;
}
BENCHMARK(BM_GameFrame)->ArgName("rest")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
