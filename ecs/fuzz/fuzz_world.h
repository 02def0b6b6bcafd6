#pragma once
// A small world shaped like the game's, for the fuzz targets that drive the routes
// and queries: the named entities, a prefab with one instance, a child, a named query
// and systems in two phases, with stand-in components of the game's names.

#include <flecs.h>

#include <deque>
#include <vector>

struct MapGrid {
  int width = 4, height = 4, tileSize = 32;
  std::vector<double> cells = std::vector<double>(16, 1.0);
};
struct TickTimer {
  double interval = 0.1, elapsed = 0.0;
  bool ticked = false;
};
struct Sprite {
  void* texture;
  int rect[4];
};
struct MoveQueue {
  std::deque<int> queuedX, queuedY;
};
struct Area {
  double x, y, width, height;
};
struct MoveToMouse {};
struct Camera {};
struct FrameTimer {};

namespace fuzz_world {

inline void build(flecs::world& world) {
  world.component<MoveToMouse>();
  world.component<MapGrid>();
  flecs::entity prefab = world.entity("TestPrefab").add(flecs::Prefab);
  prefab.set<Area>({16, 16, 64, 64}).set<Sprite>({nullptr, {0, 0, 64, 64}}).add<MoveQueue>();
  flecs::entity timer = world.entity("NutrientTimer").add<TickTimer>();
  world.entity("FrameTimer").add<FrameTimer>().set<TickTimer>({1.0 / 120.0, 0.0, false});
  flecs::entity map = world.entity("Map").set<MapGrid>({}).set<Sprite>({nullptr, {0, 0, 32, 32}});
  world.entity("Map::Tile").add<Camera>();
  world.entity("Camera").add<Camera>().set<Area>({0, 0, 640, 480});
  world.query_builder<const Camera>("CameraQuery").build();
  world.entity().is_a(prefab).add<MoveToMouse>();
  world.system<TickTimer>("Pre-tick").kind(flecs::PreUpdate).each([](TickTimer& t) { t.ticked = !t.ticked; });
  world.system<Area, MoveQueue>("Move").each([](Area& a, MoveQueue& q) {
    if (!q.queuedX.empty()) q.queuedX.pop_front();
    a.x += 1;
  });
  world.system<MapGrid>("Nutrient Spread").each([timer](MapGrid& g) {
    const TickTimer* t = timer.is_alive() ? timer.get<TickTimer>() : nullptr;
    if (t != nullptr && t->ticked && !g.cells.empty()) g.cells[0] += 1;
  });
  world.system<const MapGrid, Sprite>("DrawMap").kind(flecs::OnStore).each([map](const MapGrid&, Sprite&) {
    if (map.is_alive()) (void)map.get<MapGrid>();
  });
}

}  // namespace fuzz_world
