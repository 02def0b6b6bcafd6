/*
 * Builds a flecs world shaped like the game's, serving REST. The constructor first sets up the
 * Rest singleton, then registers components and creates the prefab, the timer, map and camera
 * entities and one unit instance. Last it calls systems() to add ten systems. Each system appends
 * the name of every entity its callback visits to `seen` under its own name, so tests can check
 * which systems matched which entities. Systems that read other entities capture their handles by
 * value and check is_alive and the component pointer on every run.
 */
#include "game_shaped_world.h"

#include <stdexcept>

#include "test_client.h"

namespace rest_test {
namespace {

// Gives the entity's name, or "#" plus the low 32 bits of its id for an unnamed entity. This is
// the same form unitName() and index() give, e.g. an unnamed entity at index 563 becomes "#563".
std::string nameOf(flecs::entity e) {
  const char* name = ecs_get_name(e.c_world(), e.id());
  return name != nullptr ? name : "#" + std::to_string(static_cast<std::uint32_t>(e.id()));
}

}  // namespace

// With defaultPort the Rest singleton keeps its own default port. Otherwise up to five free ports
// from freePort() are tried, and the constructor throws if none of them started a server.
GameShapedWorld::GameShapedWorld(bool defaultPort) {
  if (defaultPort) {
    world.set<flecs::Rest>({});
  } else {
    // A port the kernel just handed out may be taken again before the bind.
    for (int attempt = 0; attempt < 5 && world.get<flecs::Rest>() == nullptr; ++attempt) {
      world.set<flecs::Rest>({freePort(), nullptr, nullptr});
      // A null impl is taken as the server failing on that port. Removing Rest makes get() return
      // null again, so the loop condition tries another port.
      if (world.get<flecs::Rest>()->impl == nullptr) world.remove<flecs::Rest>();
    }
    if (world.get<flecs::Rest>() == nullptr) throw std::runtime_error("no port for the REST server");
  }
  // Read back from the singleton rather than kept from freePort(), so the default-port case fills
  // `port` too.
  port = world.get<flecs::Rest>()->port;

  world.component<MoveToMouse>();
  world.component<MapGrid>();
  prefab = world.entity("TestPrefab").add(flecs::Prefab);
  // insert creates any of these six components the prefab lacks and passes references to fill.
  // MoveQueue keeps its defaults. The unit below receives these values through its IsA pair.
  prefab.insert([](Area& a, Sprite& s, Animation& an, Movement& m, MoveTo& t, MoveQueue&) {
    a = {16, 16, 64, 64};
    s = {nullptr, {0, 0, 64, 64}};
    an.columns = 3;
    an.rows = 2;
    an.frameTime = 0.1f;
    m.maxSpeed = 100;
    m.acceleration = 1000;
    t.x = t.y = 16;
  });
  // NutrientTimer keeps the TickTimer defaults (interval 0.1 s), while FrameTimer ticks every
  // 1/120 s. FrameTimer is the only entity with the FrameTimer tag, so PreDraw and PostDraw run
  // only on it.
  nutrientTimer = world.entity("NutrientTimer").add<TickTimer>();
  frameTimer = world.entity("FrameTimer").add<FrameTimer>().set<TickTimer>({1.0 / 120.0, 0.0, false});
  MapGrid grid;
  grid.width = grid.height = 10;
  grid.tileSize = 32;
  // A 10 x 10 grid, so 100 cells all starting at 50. The nutrient systems only touch cells[0] and
  // cells[1].
  grid.cells.assign(100, 50.0);
  map = world.entity("Map").set<MapGrid>(std::move(grid)).set<Sprite>({nullptr, {0, 0, 32, 32}});
  camera = world.entity("Camera").add<Camera>().set<Area>({0, 0, 640, 480});
  // The returned query object is discarded; the named query stays in the world.
  world.query_builder<const Camera>("CameraQuery").build();
  unit = world.entity();
  // The unit owns only MoveToMouse and NutrientChanger. The prefab's components reach it through
  // IsA.
  unit.add(flecs::IsA, prefab);
  unit.add<MoveToMouse>();
  unit.set<NutrientChanger>({});
  systems();
}

// The unit is created without a name, so this is the same "#<index>" form nameOf gives it.
std::string GameShapedWorld::unitName() const { return "#" + std::to_string(index(unit)); }

// The game's ten systems with stand-in bodies that note what they saw. Like the
// game's, they reach other entities through captured handles each time they run and
// cope with those entities or their components being gone.
void GameShapedWorld::systems() {
  // Each callback appends to the list under its own system name. The lists grow until a test
  // clears them.
  auto note = [this](const char* system, flecs::entity e) { seen[system].push_back(nameOf(e)); };
  // Runs in PreUpdate on both TickTimer entities, NutrientTimer and FrameTimer. elapsed keeps the
  // remainder: with interval 0.1 and elapsed 0.13, ticked is set and 0.03 is left.
  world.system<TickTimer>("Pre-tick").kind(flecs::PreUpdate).each([note](flecs::iter& it, size_t row, TickTimer& t) {
    note("Pre-tick", it.entity(row));
    t.elapsed += static_cast<double>(it.delta_time());
    if (t.elapsed >= t.interval) {
      t.ticked = true;
      t.elapsed -= t.interval;
    }
  });
  // Matches the unit through its prefab. Each run drops one queued coordinate per axis if any are
  // queued.
  world.system<Area, Movement, MoveTo, MoveQueue>("Move").each(
      [note](flecs::entity e, Area&, Movement&, MoveTo&, MoveQueue& q) {
        note("Move", e);
        if (!q.queuedX.empty()) q.queuedX.pop_front();
        if (!q.queuedY.empty()) q.queuedY.pop_front();
      });
  world.system<NutrientChanger, Area>("ChangeNutrients").each(
      [note, m = map, t = nutrientTimer](flecs::entity e, NutrientChanger& n, Area&) {
        note("ChangeNutrients", e);
        const TickTimer* timer = t.is_alive() ? t.get<TickTimer>() : nullptr;
        if (timer == nullptr || !timer->ticked || !m.is_alive()) return;
        MapGrid* g = m.get_mut<MapGrid>();
        // Adds n.amount (3 by default) to the first cell, only on frames where the nutrient timer
        // ticked.
        if (g != nullptr && !g->cells.empty()) g->cells[0] += n.amount;
      });
  world.system<MapGrid>("Nutrient Spread").each([note, t = nutrientTimer](flecs::entity e, MapGrid& g) {
    note("Nutrient Spread", e);
    const TickTimer* timer = t.is_alive() ? t.get<TickTimer>() : nullptr;
    if (timer == nullptr || !timer->ticked || g.cells.size() < 2) return;
    // Copies cell 0 into cell 1. The size check keeps a grid with fewer than two cells from being
    // indexed past its end.
    g.cells[1] = g.cells[0];
  });
  // Runs in PostUpdate, after the OnUpdate nutrient systems have read ticked. It clears the flag
  // on both timers, so each nutrient tick is seen by one frame.
  world.system<TickTimer>("Post-Tick").kind(flecs::PostUpdate).each([note](flecs::entity e, TickTimer& t) {
    note("Post-Tick", e);
    t.ticked = false;
  });
  world.system<Sprite, Animation>("Animate").kind(flecs::PostUpdate).each(
      [note](flecs::iter& it, size_t row, Sprite&, Animation& a) {
        note("Animate", it.entity(row));
        a.elapsed += it.delta_time();
      });
  // Runs in PreStore, after Post-Tick has cleared the flag. It sets ticked on FrameTimer again
  // once elapsed reaches the interval, without subtracting the interval; PostDraw resets elapsed
  // to zero instead.
  world.system<TickTimer, const FrameTimer>("PreDraw").kind(flecs::PreStore).each(
      [note](flecs::iter& it, size_t row, TickTimer& t, const FrameTimer&) {
        note("PreDraw", it.entity(row));
        t.elapsed += static_cast<double>(it.delta_time());
        if (t.elapsed >= t.interval) t.ticked = true;
      });
  // Runs in OnStore and returns early unless the frame timer ticked this frame.
  world.system<const MapGrid, Sprite>("DrawMap").kind(flecs::OnStore).each(
      [note, t = frameTimer](flecs::entity e, const MapGrid&, Sprite&) {
        note("DrawMap", e);
        const TickTimer* timer = t.is_alive() ? t.get<TickTimer>() : nullptr;
        if (timer == nullptr || !timer->ticked) return;
      });
  world.system<const Area, const Sprite>("DrawSprites").kind(flecs::OnStore).each(
      [note, t = frameTimer](flecs::entity e, const Area&, const Sprite&) {
        note("DrawSprites", e);
        const TickTimer* timer = t.is_alive() ? t.get<TickTimer>() : nullptr;
        if (timer == nullptr || !timer->ticked) return;
      });
  // Declared after the draw systems in the same OnStore phase. That way it runs after them, and
  // they still see ticked set before it clears the flag.
  world.system<TickTimer, const FrameTimer>("PostDraw").kind(flecs::OnStore).each(
      [note](flecs::entity e, TickTimer& t, const FrameTimer&) {
        note("PostDraw", e);
        if (t.ticked) {
          t.ticked = false;
          t.elapsed = 0;
        }
      });
}

}  // namespace rest_test
