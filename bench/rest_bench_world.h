/*
 * Sets up, in a given flecs world, components, named entities, one prefab instance, a named query
 * and ten systems in five phases, and lists the request targets the REST benchmarks send.
 * "Pre-tick" advances every TickTimer in PreUpdate and "Post-Tick" clears each ticked flag in
 * PostUpdate, so the default-phase systems between them see a tick for exactly one frame. Those
 * systems read the "NutrientTimer" entity's timer through a captured handle on every call.
 * "PreDraw" and "PostDraw" set and then clear the "FrameTimer" entity's tick within the same
 * frame.
 */
#pragma once
// A world shaped like the game's for the REST benchmarks: stand-in components of the
// game's names and shapes, the named entities, the prefab and its unit, the named
// query and ten systems whose bodies do a little work each, the gated ones through
// their timer's handle, as the game's do.
#include <benchmark/benchmark.h>
#include <flecs.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct MapGrid {
  int32_t width = 0, height = 0, tileSize = 64;
  std::vector<double> cells;
};
struct TickTimer {
  double interval = 0.1, elapsed = 0.0;
  bool ticked = false;
};
struct Animation {
  int32_t columns, rows, frame = 0;
  float frameTime, elapsed = 0.0f;
};
struct NutrientChanger {
  double amount = 3.0;
};
struct MoveTo {
  int32_t x = 0, y = 0;
  float arrivalRadius = 5.0f;
};
struct Movement {
  float maxSpeed = 50.0f, velocityX = 0.0f, velocityY = 0.0f, acceleration = 200.0f;
};
struct Area {
  double x, y, width, height;
  float remainderX = 0.0f, remainderY = 0.0f;
};
struct Sprite {
  void* texture;
  int32_t rect[4];
};
struct MoveQueue {
  std::deque<int32_t> queuedX, queuedY;
};
struct MoveToMouse {};
struct Camera {};
struct FrameTimer {};

namespace rest_bench {

inline void build(flecs::world& world) {
  world.component<MoveToMouse>();
  world.component<MapGrid>();
  // The insert callback writes the prefab's initial values; MoveQueue keeps its default, empty
  // queues.
  flecs::entity prefab = world.entity("TestPrefab").add(flecs::Prefab);
  prefab.insert([](Area& a, Sprite& s, Animation& an, Movement& m, MoveTo& t, MoveQueue&) {
    a = {16, 16, 64, 64};
    s = {nullptr, {0, 0, 64, 64}};
    an.columns = 3;
    an.rows = 2;
    an.frameTime = 0.1f;
    m.acceleration = 1000;
    t.x = t.y = 16;
  });
  // Default TickTimer: an interval of 0.1 s, not ticked.
  flecs::entity nutrientTimer = world.entity("NutrientTimer").add<TickTimer>();
  flecs::entity frameTimer = world.entity("FrameTimer").add<FrameTimer>().set<TickTimer>({1.0 / 120.0, 0.0, false});
  MapGrid grid;
  grid.width = grid.height = 100;
  grid.tileSize = 32;
  grid.cells.assign(10000, 50.0);
  flecs::entity map = world.entity("Map").set<MapGrid>(std::move(grid)).set<Sprite>({nullptr, {0, 0, 32, 32}});
  world.entity("Camera").add<Camera>().set<Area>({0, 0, 640, 480});
  world.query_builder<const Camera>("CameraQuery").build();
  // The only entity matching "Move" and "ChangeNutrients": it inherits the prefab's components
  // through is_a and adds its own.
  world.entity().is_a(prefab).add<MoveToMouse>().set<NutrientChanger>({});

  // Subtracting the interval keeps the overshoot: at 0.06 s per frame, elapsed goes 0.06, then
  // 0.12 (ticks, leaving 0.02), then 0.08.
  world.system<TickTimer>("Pre-tick").kind(flecs::PreUpdate).each([](flecs::iter& it, size_t, TickTimer& t) {
    t.elapsed += static_cast<double>(it.delta_time());
    if (t.elapsed >= t.interval) {
      t.ticked = true;
      t.elapsed -= t.interval;
    }
  });
  world.system<Area, Movement, MoveTo, MoveQueue>("Move").each(
      [](flecs::iter& it, size_t, Area& a, Movement& m, MoveTo&, MoveQueue&) { a.remainderX += m.velocityX * it.delta_time(); });
  // Lookups go through the captured entity handles on each call rather than through the query's
  // terms, as the gated systems do.
  world.system<NutrientChanger, Area>("ChangeNutrients").each([map, nutrientTimer](NutrientChanger& n, Area&) {
    const TickTimer* t = nutrientTimer.get<TickTimer>();
    if (t == nullptr || !t->ticked) return;
    // get_mut returns null when the map has no MapGrid, so the write is skipped.
    if (MapGrid* g = map.get_mut<MapGrid>()) g->cells[0] += n.amount;
  });
  world.system<MapGrid>("Nutrient Spread").each([nutrientTimer](MapGrid& g) {
    const TickTimer* t = nutrientTimer.get<TickTimer>();
    if (t == nullptr || !t->ticked) return;
    g.cells[1] = g.cells[0];
  });
  world.system<TickTimer>("Post-Tick").kind(flecs::PostUpdate).each([](TickTimer& t) { t.ticked = false; });
  world.system<Sprite, Animation>("Animate").kind(flecs::PostUpdate).each(
      [](flecs::iter& it, size_t, Sprite&, Animation& an) { an.elapsed += it.delta_time(); });
  // Sets the tick but leaves elapsed in place; "PostDraw" in OnStore later clears the flag and
  // zeroes elapsed.
  world.system<TickTimer, const FrameTimer>("PreDraw").kind(flecs::PreStore).each(
      [](flecs::iter& it, size_t, TickTimer& t, const FrameTimer&) {
        t.elapsed += static_cast<double>(it.delta_time());
        if (t.elapsed >= t.interval) t.ticked = true;
      });
  // DoNotOptimize keeps the per-call lookup of the frame timer from being dropped.
  world.system<const MapGrid, Sprite>("DrawMap").kind(flecs::OnStore).each([frameTimer](const MapGrid&, Sprite&) {
    benchmark::DoNotOptimize(frameTimer.get<TickTimer>());
  });
  world.system<const Area, const Sprite>("DrawSprites").kind(flecs::OnStore).each(
      [frameTimer](const Area&, const Sprite&) { benchmark::DoNotOptimize(frameTimer.get<TickTimer>()); });
  world.system<TickTimer, const FrameTimer>("PostDraw").kind(flecs::OnStore).each([](TickTimer& t, const FrameTimer&) {
    if (t.ticked) {
      t.ticked = false;
      t.elapsed = 0;
    }
  });
}

// What a client of the explorer and a script ask most: entities, the inspector,
// queries by expression and by name, the connection poll.
inline const std::vector<std::string>& requestMix() {
  // A function-local static, built on the first call and shared by every later caller.
  static const std::vector<std::string> mix = {
      "/entity/Map",
      "/query?expr=Area",
      "/entity/flecs/core/World?values=true&label=true",
      "/query?name=CameraQuery",
      "/entity/MapGrid?try=true&values=true&entity_id=true&type_info=true&inherited=true",
      "/query?expr=Sprite,%3FArea&entity_ids=true",
      "/entity/TestPrefab",
      "/query?name=Move",
  };
  return mix;
}

}  // namespace rest_bench
