#include "game_parts.h"

#include "animation.h"
#include "drawing.h"
#include "movement.h"
#include "nutrients.h"
#include "tick_timers.h"

#include <cstddef>

namespace {

// Another entity's component, looked up afresh on every call: between two frames an
// outside tool may have removed it or deleted its entity, and then there is none.
template <typename T>
const T* readComponentOf(flecs::entity owner)
{
    return owner.is_alive() ? owner.get<T>() : nullptr;
}

template <typename T>
T* writeComponentOf(flecs::entity owner)
{
    return owner.is_alive() ? owner.get_mut<T>() : nullptr;
}

// "PreDraw" and "PostDraw" share their terms: they match the frame timer alone.
flecs::system_builder<TickTimer, const FrameTimer> frameTimerSystemBuilder(const flecs::world& world,
                                                                           const char* name)
{
    return world.system<TickTimer, const FrameTimer>(name);
}

}  // namespace

flecs::system_builder<Area, Movement, MoveTo, MoveQueue> moveSystemBuilder(const flecs::world& world)
{
    return world.system<Area, Movement, MoveTo, MoveQueue>("Move");
}

// Within a phase the world runs systems in the order they were created, so the
// order below is the order of a frame. Every system is given its phase explicitly,
// also those whose phase is the builder's default.
void registerSystems(const flecs::world& world, const SystemCaptures& captures)
{
    world.system<TickTimer&>("Pre-tick")
        .kind(flecs::PreUpdate)
        .each([](flecs::iter& it, std::size_t, TickTimer& timer) { updateTickTimers(it.delta_time(), timer); });

    moveSystemBuilder(world)
        .kind(flecs::OnUpdate)
        .each([](flecs::iter& it, std::size_t, Area& area, Movement& movement, MoveTo& target, MoveQueue& queue) {
            moveTowardsTarget(it.delta_time(), area, movement, target, queue);
        });

    world.system<NutrientChanger&, Area&>("ChangeNutrients")
        .kind(flecs::OnUpdate)
        .each([map = captures.map, nutrientTimer = captures.nutrientTimer](NutrientChanger& changer, Area& area) {
            applyNutrientChange(readComponentOf<TickTimer>(nutrientTimer), writeComponentOf<MapGrid>(map), changer,
                                area);
        });

    world.system<MapGrid&>("Nutrient Spread")
        .kind(flecs::OnUpdate)
        .each([nutrientTimer = captures.nutrientTimer](MapGrid& grid) {
            spreadNutrients(readComponentOf<TickTimer>(nutrientTimer), grid);
        });

    world.system<TickTimer&>("Post-Tick")
        .kind(flecs::PostUpdate)
        .each([](TickTimer& timer) { clearTickFlags(timer); });

    world.system<Sprite, Animation>("Animate")
        .kind(flecs::PostUpdate)
        .each([](flecs::iter& it, std::size_t, Sprite& sprite, Animation& animation) {
            animateSprite(it.delta_time(), sprite, animation);
        });

    frameTimerSystemBuilder(world, "PreDraw")
        .kind(flecs::PreStore)
        .each([renderer = captures.renderer](flecs::iter& it, std::size_t, TickTimer& timer, const FrameTimer&) {
            beginFrame(renderer, it.delta_time(), timer);
        });

    // Sprite is declared writable although drawing only reads it.
    world.system<const MapGrid, Sprite&>("DrawMap")
        .kind(flecs::OnStore)
        .each([renderer = captures.renderer, frameTimer = captures.frameTimer](const MapGrid& grid, Sprite& sprite) {
            drawMapTiles(renderer, readComponentOf<TickTimer>(frameTimer), grid, sprite);
        });

    world.system<const Area, const Sprite>("DrawSprites")
        .kind(flecs::OnStore)
        .each([renderer = captures.renderer, frameTimer = captures.frameTimer](const Area& area,
                                                                                const Sprite& sprite) {
            drawSprite(renderer, readComponentOf<TickTimer>(frameTimer), area, sprite);
        });

    frameTimerSystemBuilder(world, "PostDraw")
        .kind(flecs::OnStore)
        .each([renderer = captures.renderer](TickTimer& timer, const FrameTimer&) { presentFrame(renderer, timer); });
}
