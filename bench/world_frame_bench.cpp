// One world frame of the game as the main loop runs it, without drawing: a game
// object built as the program builds it (real sprite sheets, the REST interface on),
// on a 640×480 software renderer, timed per ecs_progress.
//
// The frame time is fixed at 1 ms and the frame timer is held below its interval,
// so no frame draws. "Quiet" frames are the common case: the nutrient timer does
// not fire either. "NutrientTick" frames are the heaviest undrawn ones: the timer
// fires in every frame, so the unit feeds the map and the whole map spreads.
#include "components.h"
#include "game.h"
#include "texture_cache.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <flecs.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};

class BuiltGame {
public:
    BuiltGame()
    {
        if (!surface || !renderer) {
            throw std::runtime_error(SDL_GetError());
        }
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(QUIMBREL_PROJECT_DIR);
        // The two log lines would interleave with the benchmark's report.
        std::ostringstream log;
        std::streambuf* standardOutput = std::cout.rdbuf(log.rdbuf());
        game = std::make_unique<Game>(TextureCache(renderer.get()), renderer.get());
        std::cout.rdbuf(standardOutput);
        std::filesystem::current_path(previous);
    }

    const flecs::world& world() const { return game->world; }

private:
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface{
        SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_RGBA32)};
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer{SDL_CreateSoftwareRenderer(surface.get())};
    // Declared last, so finalised before the renderer goes.
    std::unique_ptr<Game> game;
};

constexpr float frameTime = 0.001f;

void worldFrame(benchmark::State& state, bool nutrientTick)
{
    const BuiltGame built;
    const flecs::world& world = built.world();
    const flecs::entity frameTimer = world.lookup("FrameTimer");
    const flecs::entity nutrientTimer = world.lookup("NutrientTimer");
    for (auto _ : state) {
        frameTimer.get_mut<TickTimer>()->elapsed = 0.0;
        TickTimer& nutrients = *nutrientTimer.get_mut<TickTimer>();
        nutrients.elapsed = nutrientTick ? nutrients.interval : 0.0;
        ecs_progress(world, frameTime);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WorldFrame_Quiet(benchmark::State& state)
{
    worldFrame(state, false);
}
BENCHMARK(BM_WorldFrame_Quiet);

void BM_WorldFrame_NutrientTick(benchmark::State& state)
{
    worldFrame(state, true);
}
BENCHMARK(BM_WorldFrame_NutrientTick);

}  // namespace

BENCHMARK_MAIN();
