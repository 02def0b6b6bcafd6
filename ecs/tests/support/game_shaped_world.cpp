/*
 * Builds a world laid out like the game's: an optional REST server, a prefab with one unnamed
 * instance, a map, a camera, two timer entities and, if asked for, systems across the PreUpdate to
 * OnStore phases. The constructor starts REST first, then adds the entities, then the systems.
 * Each system row goes through visit(), which counts calls and can record entity names in `seen`.
 * With guardHandles_ set, the systems look up the timer and map handles only while those entities
 * are alive.
 */
#include "game_shaped_world.h"

#include <utility>

#include "free_port.h"

namespace ecs_test {
namespace {

std::string nameOf(flecs::entity e) {
    const char *name = ecs_get_name(e.world().c_ptr(), e.id());
    // An unnamed entity is shown as "#" followed by the low 32 bits of its id.
    return name != nullptr ? name : "#" + std::to_string(static_cast<std::uint32_t>(e.id()));
}

} // namespace

GameShapedWorld::GameShapedWorld(const GameShapedOptions &options)
    : guardHandles_(options.guardHandles), noteEntities_(options.noteEntities) {
    startRest(options.rest);
    addEntities(options.mapSide);
    if (options.systems) addSystems();
}

void GameShapedWorld::startRest(RestServer rest) {
    if (rest == RestServer::DefaultPort) {
        // An empty Rest value has port 0. The default-port test expects 27750 to be read back
        // afterwards.
        world.set<flecs::Rest>({});
    } else if (rest == RestServer::FreePort) {
        // A port the kernel just handed out may be taken again before the bind.
        for (int attempt = 0; attempt < 5 && world.get<flecs::Rest>() == nullptr; ++attempt) {
            world.set<flecs::Rest>({freePort(), nullptr, nullptr});
            if (world.get<flecs::Rest>()->impl == nullptr) world.remove<flecs::Rest>();
        }
    }
    // `port` is set only while a Rest component exists. With no server, or after five failed
    // attempts, it keeps its earlier value.
    if (const flecs::Rest *server = world.get<flecs::Rest>()) port = server->port;
}

void GameShapedWorld::addEntities(std::int32_t mapSide) {
    world.component<MoveToMouse>();
    world.component<MapGrid>();
    prefab = world.entity("TestPrefab").add(flecs::Prefab);
    // The unit gets these values through its IsA link to the prefab.
    prefab.insert([](Area &a, Sprite &s, Animation &an, Movement &m, MoveTo &t, MoveQueue &) {
        a = {16, 16, 64, 64};
        s = {nullptr, {0, 0, 64, 64}};
        an.columns = 3;
        an.rows = 2;
        an.frameTime = 0.1f;
        m.maxSpeed = 100;
        m.acceleration = 1000;
        t.x = t.y = 16;
    });
    nutrientTimer = world.entity("NutrientTimer").add<TickTimer>();
    // With an interval of 1/120 s, the frame timer ticks once every 120th of a second of delta
    // time.
    frameTimer = world.entity("FrameTimer").add<FrameTimer>().set<TickTimer>({1.0 / 120.0, 0.0, false});
    MapGrid grid;
    grid.width = grid.height = mapSide;
    grid.tileSize = 32;
    // The sizes are widened before the multiply so that a large side cannot overflow int32. A side
    // of 0 leaves `cells` empty, which the systems check before indexing.
    grid.cells.assign(static_cast<std::size_t>(mapSide) * static_cast<std::size_t>(mapSide), 0.0);
    map = world.entity("Map").set<MapGrid>(std::move(grid)).set<Sprite>({nullptr, {0, 0, 32, 32}});
    camera = world.entity("Camera").add<Camera>().set<Area>({0, 0, 640, 480});
    world.query_builder<const Camera>("CameraQuery").build();
    // The unit has no name, so nameOf() reports it as "#" plus its id.
    unit = world.entity();
    unit.add(flecs::IsA, prefab);
    unit.add<MoveToMouse>();
    unit.set<NutrientChanger>({2.0});
}

// Kept apart from visit(), so that visit() stays small enough to inline into every
// body: the benchmarks time these bodies.
void GameShapedWorld::note(const char *system, flecs::entity e) { seen[system].push_back(nameOf(e)); }

inline void GameShapedWorld::visit(const char *system, flecs::iter &it, std::size_t row) {
    ++systemCalls;
    if (noteEntities_) note(system, it.entity(row));
}

template <typename T> inline const T *GameShapedWorld::read(flecs::entity owner) const {
    // Without guardHandles_, the handle is used directly. With it, a dead owner gives nullptr, and
    // the systems treat that like a timer that did not tick.
    return !guardHandles_ || owner.is_alive() ? owner.get<T>() : nullptr;
}

template <typename T> inline T *GameShapedWorld::write(flecs::entity owner) const {
    return !guardHandles_ || owner.is_alive() ? owner.get_mut<T>() : nullptr;
}

// The bodies do a little of the work the game's do: the timers advance and tick,
// the gated systems look their timer up and stop there unless it ticked, and the
// ones that change the map reach it through its handle. They cope with a component
// that a client added empty.
void GameShapedWorld::addSystems() {
    world.system<TickTimer &>("Pre-tick")
        .kind(flecs::PreUpdate)
        .each([this](flecs::iter &it, std::size_t row, TickTimer &t) {
            visit("Pre-tick", it, row);
            t.elapsed += static_cast<double>(it.delta_time());
            // The interval is subtracted so the remainder carries over. With an interval of 1/120
            // and elapsed at 0.01, the timer ticks and about 0.00167 stays.
            if (t.elapsed >= t.interval) {
                t.ticked = true;
                t.elapsed -= t.interval;
            }
        });
    world.system<Area, Movement, MoveTo, MoveQueue>("Move").each(
        [this](flecs::iter &it, std::size_t row, Area &a, Movement &m, MoveTo &, MoveQueue &) {
            visit("Move", it, row);
            a.remainderX += m.velocityX * it.delta_time();
        });
    world.system<NutrientChanger &, Area &>("ChangeNutrients")
        .each([this, grid = map, timer = nutrientTimer](flecs::iter &it, std::size_t row, NutrientChanger &n, Area &) {
            visit("ChangeNutrients", it, row);
            const TickTimer *t = read<TickTimer>(timer);
            // Post-Tick clears `ticked` in PostUpdate, so this OnUpdate system acts only in a
            // frame where the timer ticked.
            if (t == nullptr || !t->ticked) return;
            MapGrid *g = write<MapGrid>(grid);
            // `cells` can be empty when a client added a MapGrid without cells.
            if (g != nullptr && !g->cells.empty()) g->cells[0] += n.amount;
        });
    world.system<MapGrid &>("Nutrient Spread")
        .each([this, timer = nutrientTimer](flecs::iter &it, std::size_t row, MapGrid &g) {
            visit("Nutrient Spread", it, row);
            const TickTimer *t = read<TickTimer>(timer);
            // Index 1 needs at least two cells.
            if (t == nullptr || !t->ticked || g.cells.size() < 2) return;
            g.cells[1] = g.cells[0];
        });
    world.system<TickTimer &>("Post-Tick")
        .kind(flecs::PostUpdate)
        .each([this](flecs::iter &it, std::size_t row, TickTimer &t) {
            visit("Post-Tick", it, row);
            // This also clears the frame timer's `ticked`. PreDraw sets it again in PreStore,
            // before the OnStore systems read it.
            t.ticked = false;
        });
    world.system<Sprite, Animation>("Animate")
        .kind(flecs::PostUpdate)
        .each([this](flecs::iter &it, std::size_t row, Sprite &, Animation &an) {
            visit("Animate", it, row);
            an.elapsed += it.delta_time();
        });
    world.system<TickTimer, const FrameTimer>("PreDraw")
        .kind(flecs::PreStore)
        .each([this](flecs::iter &it, std::size_t row, TickTimer &t, const FrameTimer &) {
            visit("PreDraw", it, row);
            t.elapsed += static_cast<double>(it.delta_time());
            // Unlike Pre-tick, this leaves `elapsed` as it is. PostDraw sets it back to 0.
            if (t.elapsed >= t.interval) t.ticked = true;
        });
    world.system<const MapGrid, Sprite &>("DrawMap")
        .kind(flecs::OnStore)
        .each([this, timer = frameTimer](flecs::iter &it, std::size_t row, const MapGrid &, Sprite &) {
            visit("DrawMap", it, row);
            const TickTimer *t = read<TickTimer>(timer);
            // The draw systems do only the lookup and the tick check.
            if (t == nullptr || !t->ticked) return;
        });
    world.system<const Area, const Sprite>("DrawSprites")
        .kind(flecs::OnStore)
        .each([this, timer = frameTimer](flecs::iter &it, std::size_t row, const Area &, const Sprite &) {
            visit("DrawSprites", it, row);
            const TickTimer *t = read<TickTimer>(timer);
            if (t == nullptr || !t->ticked) return;
        });
    world.system<TickTimer, const FrameTimer>("PostDraw")
        .kind(flecs::OnStore)
        .each([this](flecs::iter &it, std::size_t row, TickTimer &t, const FrameTimer &) {
            visit("PostDraw", it, row);
            if (t.ticked) {
                // After a tick, elapsed restarts at 0, so the next tick needs a full interval
                // again.
                t.ticked = false;
                t.elapsed = 0;
            }
        });
}

} // namespace ecs_test
