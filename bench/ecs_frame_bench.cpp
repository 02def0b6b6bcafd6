// One world frame (`progress()`) of a world shaped like the game's: the named
// entities, the prefab and its one instance, a named query and ten systems in five
// phases with trivial bodies, the gated ones reading their timer through a captured
// handle on every call, with and without an idle REST server. Counts heap allocations
// made during the timed frames.
#include <benchmark/benchmark.h>
#include <flecs.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <new>
#include <vector>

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

// Stand-ins for the game's components, with the same shapes and hooks.
struct BenchGrid {
    int32_t width = 0, height = 0, tileSize = 64;
    std::vector<double> cells;
};
struct BenchQueue {
    std::deque<int32_t> queuedX, queuedY;
};
struct BenchTimer {
    double interval = 0.1, elapsed = 0.0;
    bool ticked = false;
};
struct BenchAnimation {
    int32_t columns, rows, frame = 0;
    float frameTime, elapsed = 0.0f;
};
struct BenchChanger {
    double amount = 3.0;
};
struct BenchMoveTo {
    int32_t x = 0, y = 0;
    float arrivalRadius = 5.0f;
};
struct BenchMovement {
    float maxSpeed = 50.0f, velocityX = 0.0f, velocityY = 0.0f, acceleration = 200.0f;
};
struct BenchArea {
    double x, y, width, height;
    float remainderX = 0.0f, remainderY = 0.0f;
};
struct BenchSprite {
    void *texture;
    int32_t rect[4];
};
struct BenchMoveToMouse {};
struct BenchCamera {};
struct BenchFrameTimer {};

namespace {

int64_t calls = 0;

// A port the kernel hands out, so that a running game on 27750 cannot turn the
// server off here.
uint16_t freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

void build(flecs::world &world, bool withRest) {
    if (withRest) world.set<flecs::Rest>({freePort(), nullptr, nullptr});
    world.component<BenchMoveToMouse>();
    world.component<BenchGrid>();
    flecs::entity prefab = world.entity("TestPrefab").add(flecs::Prefab);
    prefab.insert([](BenchArea &a, BenchSprite &s, BenchAnimation &an, BenchMovement &m, BenchMoveTo &t, BenchQueue &) {
        a.x = a.y = 16;
        a.width = a.height = 64;
        s.texture = nullptr;
        s.rect[0] = s.rect[1] = 0;
        s.rect[2] = s.rect[3] = 64;
        an.columns = 3;
        an.rows = 2;
        an.frameTime = 0.1f;
        m.maxSpeed = 100;
        m.acceleration = 1000;
        t.x = t.y = 16;
    });
    flecs::entity nutrientTimer = world.entity("NutrientTimer").add<BenchTimer>();
    flecs::entity frameTimer =
        world.entity("BenchFrameTimer").add<BenchFrameTimer>().set<BenchTimer>({1.0 / 120.0, 0.0, false});
    BenchGrid grid;
    grid.width = grid.height = 100;
    grid.tileSize = 32;
    grid.cells.assign(10000, 0.0);
    flecs::entity map = world.entity("Map").set<BenchGrid>(std::move(grid)).set<BenchSprite>({nullptr, {0, 0, 32, 32}});
    world.entity("BenchCamera").add<BenchCamera>().set<BenchArea>({0, 0, 640, 480});
    world.query_builder<const BenchCamera>("CameraQuery").build();
    flecs::entity unit = world.entity();
    unit.add(flecs::IsA, prefab);
    unit.add<BenchMoveToMouse>();
    unit.set<BenchChanger>({2.0});

    world.system<BenchTimer>("Pre-tick").kind(flecs::PreUpdate).each([](flecs::iter &it, size_t, BenchTimer &t) {
        calls++;
        t.elapsed += (double)it.delta_time();
        if (t.elapsed >= t.interval) {
            t.ticked = true;
            t.elapsed -= t.interval;
        }
    });
    world.system<BenchArea, BenchMovement, BenchMoveTo, BenchQueue>("Move").each(
        [](flecs::iter &it, size_t, BenchArea &a, BenchMovement &m, BenchMoveTo &, BenchQueue &) {
            calls++;
            a.remainderX += m.velocityX * it.delta_time();
        });
    world.system<BenchChanger, BenchArea>("ChangeNutrients").term_at(0).inout().term_at(1).inout().each(
        [map, nutrientTimer](BenchChanger &n, BenchArea &) {
            calls++;
            const BenchTimer *t = nutrientTimer.get<BenchTimer>();
            if (!t || !t->ticked) return;
            if (BenchGrid *g = map.get_mut<BenchGrid>()) g->cells[0] += n.amount;
        });
    world.system<BenchGrid>("Nutrient Spread").term_at(0).inout().each([nutrientTimer](BenchGrid &g) {
        calls++;
        const BenchTimer *t = nutrientTimer.get<BenchTimer>();
        if (!t || !t->ticked) return;
        g.cells[1] = g.cells[0];
    });
    world.system<BenchTimer>("Post-Tick").kind(flecs::PostUpdate).each([](BenchTimer &t) {
        calls++;
        t.ticked = false;
    });
    world.system<BenchSprite, BenchAnimation>("Animate").kind(flecs::PostUpdate).each(
        [](flecs::iter &it, size_t, BenchSprite &, BenchAnimation &an) {
            calls++;
            an.elapsed += it.delta_time();
        });
    world.system<BenchTimer, const BenchFrameTimer>("PreDraw").kind(flecs::PreStore).each(
        [](flecs::iter &it, size_t, BenchTimer &t, const BenchFrameTimer &) {
            calls++;
            t.elapsed += (double)it.delta_time();
            if (t.elapsed >= t.interval) t.ticked = true;
        });
    world.system<const BenchGrid, BenchSprite>("DrawMap").term_at(1).inout().kind(flecs::OnStore).each(
        [frameTimer](const BenchGrid &, BenchSprite &) {
            calls++;
            const BenchTimer *t = frameTimer.get<BenchTimer>();
            if (!t || !t->ticked) return;
        });
    world.system<const BenchArea, const BenchSprite>("DrawSprites").kind(flecs::OnStore).each(
        [frameTimer](const BenchArea &, const BenchSprite &) {
            calls++;
            const BenchTimer *t = frameTimer.get<BenchTimer>();
            if (!t || !t->ticked) return;
        });
    world.system<BenchTimer, const BenchFrameTimer>("PostDraw").kind(flecs::OnStore).each(
        [](BenchTimer &t, const BenchFrameTimer &) {
            calls++;
            if (t.ticked) {
                t.ticked = false;
                t.elapsed = 0;
            }
        });
}

// range(0): 1 with the REST server listening (no request waiting), 0 without it.
void BM_GameFrame(benchmark::State &state) {
    flecs::world world;
    build(world, state.range(0) != 0);
    if (state.range(0) != 0 && world.get<flecs::Rest>()->impl == nullptr) {
        state.SkipWithError("REST server did not start");
        return;
    }
    for (int i = 0; i < 10; i++) world.progress(); // warm up: pipeline, caches
    calls = 0;
    int64_t heap_before = heap_allocations.load();
    int64_t os_before = ecs_os_api_malloc_count;
    for (auto _ : state) world.progress();
    int64_t frames = (int64_t)state.iterations();
    state.counters["allocs_per_frame"] =
        (double)(heap_allocations.load() - heap_before + ecs_os_api_malloc_count - os_before) / (double)frames;
    state.counters["calls_per_frame"] = (double)calls / (double)frames;
}
BENCHMARK(BM_GameFrame)->ArgName("rest")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
