// One world frame of the game as the main loop runs it, without drawing: a game
// object built as the program builds it (real sprite sheets, the REST interface on),
// on a 640×480 software renderer, timed per ecs_progress.
//
// The frame time is fixed at 1 ms and the frame timer is held below its interval,
// so no frame draws. "Quiet" frames are the common case: the nutrient timer does
// not fire either. "NutrientTick" frames are the heaviest undrawn ones: the timer
// fires in every frame, so the unit feeds the map and the whole map spreads.
#include "components.h"
#include "support/game_on_canvas.h"

#include <benchmark/benchmark.h>
#include <flecs.h>

namespace {

constexpr float frameTime = 0.001f;

void worldFrame(benchmark::State& state, bool nutrientTick)
{
    const SoftwareCanvas canvas(640, 480);
    // Declared after the canvas, so finalised before its renderer goes.
    const BuiltGame built = buildGame(canvas.renderer());
    const flecs::world& world = built.game->world;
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
