// The world as the game object's construction leaves it, before any frame.
#include "game.h"

#include "support/game_on_canvas.h"

#include <SDL.h>
#include <flecs.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh canvas and game. The members are initialised in declaration order, so the
// canvas exists before `buildGame` uses its renderer, and `world` can only bind once `built` holds
// the game.
class GameSetUp : public ::testing::Test {
protected:
    SoftwareCanvas canvas{640, 480};
    BuiltGame built = buildGame(canvas.renderer());
    const flecs::world& world = built.game->world;

    // Looks the name up from the root. For an unknown name the returned entity is not alive, which
    // is why the tests assert `is_alive` before using it.
    flecs::entity named(const char* name) const { return world.lookup(name); }
};

// Keeps only the low 32 bits of the id, the entity index without its generation. Indices of
// entities created one after another rise, so comparing them orders registrations.
std::uint32_t indexOf(flecs::entity entity)
{
    return static_cast<std::uint32_t>(entity.id());
}

TEST_F(GameSetUp, LogsExactlyItsTwoLines)
{
    // The comparison is exact, so any further log line written during construction, such as a
    // warning, fails this test.
    EXPECT_EQ(built.log, "INFO: Starting up\nINFO: Initializing prefabs\n");
}

TEST_F(GameSetUp, TheRootHoldsTheNamedEntities)
{
    // Each of the six must be alive, carry exactly that name and sit at the root.
    for (const char* name : {"TestPrefab", "NutrientTimer", "FrameTimer", "Map", "Camera", "CameraQuery"}) {
        const flecs::entity entity = named(name);
        ASSERT_TRUE(entity.is_alive()) << name;
        EXPECT_EQ(entity.name(), name);
        // A root entity's `parent()` is the empty entity.
        EXPECT_EQ(entity.parent(), flecs::entity()) << name;
    }
    // Only the prefab carries the `Prefab` tag, and the game's stored handle must be that same
    // entity rather than a copy found elsewhere.
    EXPECT_TRUE(named("TestPrefab").has(flecs::Prefab));
    EXPECT_EQ(built.game->testPrefab, named("TestPrefab"));

    // The unit is the one entity that follows the mouse, and it has no name.
    const std::vector<flecs::entity> followers = mouseFollowers(world);
    // Exactly one follower. Its empty name shows it is anonymous, and lacking the `Prefab` tag
    // marks it as an instance rather than the prefab.
    ASSERT_EQ(followers.size(), 1u);
    EXPECT_EQ(followers.front().name(), "");
    EXPECT_FALSE(followers.front().has(flecs::Prefab));
}

// One query term as expected: the term's id and its access value. They are compared in the order
// the system declares them.
struct ExpectedTerm {
    flecs::entity_t id;
    std::int16_t access;
};

// The name serves both the lookup and the failure trace. `phase` is the single phase the system
// must depend on.
struct ExpectedSystem {
    const char* name;
    flecs::entity_t phase;
    std::vector<ExpectedTerm> terms;
};

TEST_F(GameSetUp, EachSystemHasItsPhaseAndItsTerms)
{
    // The argument is used only for its type; `world.entity<T>()` then yields that type's
    // component entity. `InOutDefault` marks a term whose access was left unset, while `In` and
    // `InOut` were given explicitly.
    const auto id = [this](auto typed) { return world.entity<decltype(typed)>().id(); };
    const std::vector<ExpectedSystem> systems{
        {"Pre-tick", flecs::PreUpdate, {{id(TickTimer{}), flecs::InOut}}},
        {"Move",
         flecs::OnUpdate,
         {{id(Area{}), flecs::InOutDefault},
          {id(Movement{}), flecs::InOutDefault},
          {id(MoveTo{}), flecs::InOutDefault},
          {id(MoveQueue{}), flecs::InOutDefault}}},
        {"ChangeNutrients", flecs::OnUpdate, {{id(NutrientChanger{}), flecs::InOut}, {id(Area{}), flecs::InOut}}},
        {"Nutrient Spread", flecs::OnUpdate, {{id(MapGrid{}), flecs::InOut}}},
        {"Post-Tick", flecs::PostUpdate, {{id(TickTimer{}), flecs::InOut}}},
        {"Animate", flecs::PostUpdate, {{id(Sprite{}), flecs::InOutDefault}, {id(Animation{}), flecs::InOutDefault}}},
        {"PreDraw", flecs::PreStore, {{id(TickTimer{}), flecs::InOutDefault}, {id(FrameTimer{}), flecs::In}}},
        {"DrawMap", flecs::OnStore, {{id(MapGrid{}), flecs::In}, {id(Sprite{}), flecs::InOut}}},
        {"DrawSprites", flecs::OnStore, {{id(Area{}), flecs::In}, {id(Sprite{}), flecs::In}}},
        {"PostDraw", flecs::OnStore, {{id(TickTimer{}), flecs::InOutDefault}, {id(FrameTimer{}), flecs::In}}},
    };
    // All eleven built-in phases, so the check below also catches a system that carries the tag of
    // some other phase.
    const std::vector<flecs::entity_t> phases{flecs::OnStart,   flecs::PreFrame,   flecs::OnLoad,  flecs::PostLoad,
                                              flecs::PreUpdate, flecs::OnUpdate,   flecs::OnValidate,
                                              flecs::PostUpdate, flecs::PreStore,  flecs::OnStore, flecs::PostFrame};
    for (const ExpectedSystem& expected : systems) {
        SCOPED_TRACE(expected.name);
        // `SCOPED_TRACE` above puts the system's name on every failure inside this iteration.
        const flecs::entity system = named(expected.name);
        ASSERT_TRUE(system.is_alive());
        EXPECT_EQ(system.parent(), flecs::entity());
        EXPECT_TRUE(system.has(flecs::System));
        // Exactly one phase pair and one phase tag, both of its own phase; the
        // builder's default is gone even where it was replaced by itself.
        EXPECT_EQ(system.target(flecs::DependsOn, 0), expected.phase);
        // An empty second `DependsOn` target means the first is the only one.
        EXPECT_EQ(system.target(flecs::DependsOn, 1), flecs::entity());
        for (const flecs::entity_t phase : phases) {
            // Each phase tag must be present exactly when it is the expected phase.
            EXPECT_EQ(system.has(phase), phase == expected.phase) << "phase tag " << phase;
        }

        // The system's query. A null here means the entity has no query, and the term checks would
        // dereference it.
        const ecs_query_t* query = ecs_query_get(world, system);
        ASSERT_NE(query, nullptr);
        // `term_count` is widened to `size_t` for the comparison. A mismatch stops this system's
        // checks before the indexed loop could read past either list.
        ASSERT_EQ(static_cast<std::size_t>(query->term_count), expected.terms.size());
        for (std::size_t i = 0; i < expected.terms.size(); ++i) {
            EXPECT_EQ(query->terms[i].id, expected.terms[i].id) << "term " << i;
            EXPECT_EQ(query->terms[i].inout, expected.terms[i].access) << "term " << i;
            // Every term must use the plain `And` operator, with no optional or negated terms.
            EXPECT_EQ(query->terms[i].oper, flecs::And) << "term " << i;
        }
    }
}

TEST_F(GameSetUp, ComponentsAreRootEntitiesNamedAfterTheirTypes)
{
    // `size` distinguishes three cases. `MoveToMouse` has a `Component` record of size 0, while
    // `Camera` and `FrameTimer` have no record at all.
    struct Case {
        const char* name;
        flecs::entity entity;
        int size;  // of its component record; -1 for a plain tag without one
    };
    const std::vector<Case> cases{
        {"MoveToMouse", world.entity<MoveToMouse>(), 0},
        {"MapGrid", world.entity<MapGrid>(), static_cast<int>(sizeof(MapGrid))},
        {"TickTimer", world.entity<TickTimer>(), static_cast<int>(sizeof(TickTimer))},
        {"Animation", world.entity<Animation>(), static_cast<int>(sizeof(Animation))},
        {"Sprite", world.entity<Sprite>(), static_cast<int>(sizeof(Sprite))},
        {"NutrientChanger", world.entity<NutrientChanger>(), static_cast<int>(sizeof(NutrientChanger))},
        {"MoveQueue", world.entity<MoveQueue>(), static_cast<int>(sizeof(MoveQueue))},
        {"MoveTo", world.entity<MoveTo>(), static_cast<int>(sizeof(MoveTo))},
        {"Movement", world.entity<Movement>(), static_cast<int>(sizeof(Movement))},
        {"Area", world.entity<Area>(), static_cast<int>(sizeof(Area))},
        {"Camera", world.entity<Camera>(), -1},
        {"FrameTimer", world.entity<FrameTimer>(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The type-based entity and the name lookup must agree, so each type is registered under
        // its bare name.
        EXPECT_EQ(c.entity, named(c.name));
        EXPECT_EQ(c.entity.name(), c.name);
        EXPECT_EQ(c.entity.parent(), flecs::entity());
        // The symbol equals the plain name, with no namespace or scope prefix.
        EXPECT_EQ(c.entity.symbol(), c.name);
        const auto* record = c.entity.get<flecs::Component>();
        if (c.size < 0) {
            EXPECT_EQ(record, nullptr);
        } else {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->size, c.size);
        }
    }
    // The two explicit registrations come before every type registered on first use.
    EXPECT_LT(indexOf(world.entity<MoveToMouse>()), indexOf(world.entity<MapGrid>()));
    // The loop starts at 2 to skip the first two cases, `MoveToMouse` and `MapGrid` themselves.
    // Every later type, the two tags included, must have a higher index than `MapGrid`.
    for (std::size_t i = 2; i < cases.size(); ++i) {
        EXPECT_LT(indexOf(world.entity<MapGrid>()), indexOf(cases[i].entity)) << cases[i].name;
    }
    // The two tags are the entities of their names, each carrying its own id.
    EXPECT_TRUE(named("Camera").has(named("Camera")));
    // These two checks are what let `CameraQuery`, whose single term is `Camera`, match the
    // `Camera` entity.
    EXPECT_TRUE(named("FrameTimer").has(named("FrameTimer")));
}

TEST_F(GameSetUp, EachTypeCarriesItsLifecycleHooks)
{
    // `all` means a constructor plus every copy, move and destructor hook. `constructorOnly` means
    // the constructor alone, and `none` means not even that.
    enum class Hooks { all, constructorOnly, none };
    struct Case {
        const char* name;
        flecs::entity entity;
        Hooks hooks;
    };
    const std::vector<Case> cases{
        {"MapGrid", world.entity<MapGrid>(), Hooks::all},
        {"MoveQueue", world.entity<MoveQueue>(), Hooks::all},
        {"TickTimer", world.entity<TickTimer>(), Hooks::constructorOnly},
        {"Animation", world.entity<Animation>(), Hooks::constructorOnly},
        {"NutrientChanger", world.entity<NutrientChanger>(), Hooks::constructorOnly},
        {"MoveTo", world.entity<MoveTo>(), Hooks::constructorOnly},
        {"Movement", world.entity<Movement>(), Hooks::constructorOnly},
        {"Area", world.entity<Area>(), Hooks::constructorOnly},
        {"Sprite", world.entity<Sprite>(), Hooks::none},
        {"MoveToMouse", world.entity<MoveToMouse>(), Hooks::none},
        {"Camera", world.entity<Camera>(), Hooks::none},
        {"FrameTimer", world.entity<FrameTimer>(), Hooks::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Types without type info give null. They are then treated as having no hooks, via a
        // value-initialised hooks struct.
        const ecs_type_info_t* info = ecs_get_type_info(world, c.entity);
        const ecs_type_hooks_t hooks = info != nullptr ? info->hooks : ecs_type_hooks_t{};
        // Both flags test all seven hooks. A type with some but not all of them fails the
        // expectation for `all` and for `constructorOnly` alike.
        const bool copyAndMove = hooks.dtor && hooks.copy && hooks.move && hooks.copy_ctor && hooks.move_ctor &&
                                 hooks.ctor_move_dtor && hooks.move_dtor;
        const bool noneOfThem = !hooks.dtor && !hooks.copy && !hooks.move && !hooks.copy_ctor && !hooks.move_ctor &&
                                !hooks.ctor_move_dtor && !hooks.move_dtor;
        EXPECT_EQ(hooks.ctor != nullptr, c.hooks != Hooks::none);
        EXPECT_EQ(copyAndMove, c.hooks == Hooks::all);
        EXPECT_EQ(noneOfThem, c.hooks != Hooks::all);
        // No type may have add, set or remove callbacks installed.
        EXPECT_FALSE(hooks.on_add || hooks.on_set || hooks.on_remove);
    }
}

TEST_F(GameSetUp, GridAndQueueValuesSurviveCopiesAndMoves)
{
    const flecs::entity map = named("Map");
    // Copied before the table moves, so the comparison after them can detect a value lost or
    // corrupted by a move hook.
    const std::vector<double> cells = map.get<MapGrid>()->cells;

    // Adding and removing a tag moves the map between tables twice.
    const flecs::entity marker = world.entity("Marker");
    // The tag is added and then removed only for the table changes this causes. Each change
    // relocates `MapGrid` through its move hooks.
    map.add(marker);
    map.remove(marker);
    ASSERT_EQ(map.get<MapGrid>()->cells, cells);

    // An instance owns a deep copy: changing it leaves the map alone.
    const flecs::entity copy = world.entity().is_a(map);
    // Overwrites every cell of the instance's grid. The map keeps its cells only if the copy
    // duplicated the vector instead of sharing its storage.
    copy.get_mut<MapGrid>()->cells.assign(cells.size(), -1.0);
    EXPECT_EQ(map.get<MapGrid>()->cells, cells);
    // A width of 100 shows the instance's grid came from the map. A default-constructed grid would
    // have width 0, as checked below.
    EXPECT_EQ(copy.get<MapGrid>()->width, 100);

    // A default-constructed grid is added as the type's constructor makes it.
    const flecs::entity blank = world.entity();
    blank.add<MapGrid>().add<MoveQueue>().add<NutrientChanger>().add<MoveTo>().add<Movement>();
    EXPECT_EQ(blank.get<MapGrid>()->width, 0);
    // The default tile size of 64 differs from the map's 32, so a grid that was zero-filled or
    // copied from the map would fail here.
    EXPECT_EQ(blank.get<MapGrid>()->tileSize, 64);
    EXPECT_TRUE(blank.get<MapGrid>()->cells.empty());
    EXPECT_TRUE(blank.get<MoveQueue>()->queuedX.empty());
    EXPECT_EQ(blank.get<NutrientChanger>()->amount, 3.0);
    EXPECT_EQ(blank.get<MoveTo>()->arrivalRadius, 5.0f);
    EXPECT_EQ(blank.get<Movement>()->maxSpeed, 50.0f);
    EXPECT_EQ(blank.get<Movement>()->acceleration, 200.0f);
}

TEST_F(GameSetUp, NamedEntitiesHoldTheirValues)
{
    const TickTimer* nutrientTimer = named("NutrientTimer").get<TickTimer>();
    ASSERT_NE(nutrientTimer, nullptr);
    EXPECT_EQ(nutrientTimer->interval, 0.1);
    EXPECT_EQ(nutrientTimer->elapsed, 0.0);
    EXPECT_FALSE(nutrientTimer->ticked);
    // `NutrientTimer` shares the `TickTimer` component but not the `FrameTimer` tag. The tag is
    // what distinguishes the frame timer.
    EXPECT_FALSE(named("NutrientTimer").has<FrameTimer>());

    const flecs::entity frameTimerEntity = named("FrameTimer");
    const TickTimer* frameTimer = frameTimerEntity.get<TickTimer>();
    ASSERT_NE(frameTimer, nullptr);
    // 1.0 / 120.0 in double precision, not a rounded decimal or a float.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(frameTimer->interval), 0x3F81111111111111u);
    EXPECT_EQ(frameTimer->elapsed, 0.0);
    EXPECT_FALSE(frameTimer->ticked);
    EXPECT_TRUE(frameTimerEntity.has<FrameTimer>());

    const flecs::entity map = named("Map");
    const MapGrid* grid = map.get<MapGrid>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->width, 100);
    EXPECT_EQ(grid->height, 100);
    EXPECT_EQ(grid->tileSize, 32);
    // 100 × 100 = 10000, one cell per tile.
    EXPECT_EQ(grid->cells.size(), 10000u);
    const Sprite* tiles = map.get<Sprite>();
    ASSERT_NE(tiles, nullptr);
    EXPECT_NE(tiles->texture, nullptr);
    // The map's source rectangle covers one 32 × 32 tile, matching the grid's `tileSize`.
    EXPECT_EQ(tiles->srcRect.x, 0);
    EXPECT_EQ(tiles->srcRect.y, 0);
    EXPECT_EQ(tiles->srcRect.w, 32);
    EXPECT_EQ(tiles->srcRect.h, 32);
    EXPECT_FALSE(map.has<Area>());

    const flecs::entity camera = named("Camera");
    const Area* view = camera.get<Area>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->x, 0.0);
    EXPECT_EQ(view->y, 0.0);
    // The camera's view has the canvas's own size, 640 × 480, and starts at the origin.
    EXPECT_EQ(view->width, 640.0);
    EXPECT_EQ(view->height, 480.0);
    EXPECT_EQ(view->remainderX, 0.0f);
    EXPECT_EQ(view->remainderY, 0.0f);
    EXPECT_FALSE(camera.has<Sprite>());

    // The REST singleton is present with this port and no address set.
    const flecs::Rest* rest = world.get<flecs::Rest>();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->port, 27750);
    EXPECT_EQ(rest->ipaddr, nullptr);
}

TEST_F(GameSetUp, CameraQueryMatchesTheCameraAlone)
{
    const ecs_query_t* query = ecs_query_get(world, named("CameraQuery"));
    ASSERT_NE(query, nullptr);
    // A single `In` term on `Camera`. The query only reads the tag and is not meant to change it.
    ASSERT_EQ(query->term_count, 1);
    EXPECT_EQ(query->terms[0].id, world.entity<Camera>().id());
    EXPECT_EQ(query->terms[0].inout, flecs::In);
    EXPECT_EQ(query->terms[0].oper, flecs::And);

    std::vector<flecs::entity_t> matched;
    ecs_iter_t it = ecs_query_iter(world, query);
    // Collects every entity the query matches, across all tables it yields.
    while (ecs_query_next(&it)) {
        for (std::int32_t i = 0; i < it.count; ++i) {
            matched.push_back(it.entities[i]);
        }
    }
    // Only the `Camera` entity matches, because it is the one entity carrying its own id.
    EXPECT_EQ(matched, std::vector<flecs::entity_t>{named("Camera").id()});
}

TEST_F(GameSetUp, TheUnitIsAnInstanceOfThePrefabWithItsOwnValues)
{
    const flecs::entity prefab = named("TestPrefab");
    const flecs::entity unit = theUnit(world);
    ASSERT_TRUE(unit.is_alive());
    // The unit is linked to the prefab through an `IsA` pair.
    EXPECT_TRUE(unit.has(flecs::IsA, prefab));
    EXPECT_EQ(unit.name(), "");
    EXPECT_TRUE(unit.has<MoveToMouse>());
    ASSERT_NE(unit.get<NutrientChanger>(), nullptr);
    // 2.0 differs from the type's default of 3.0, so the unit's amount was set explicitly.
    EXPECT_EQ(unit.get<NutrientChanger>()->amount, 2.0);
    // `MoveToMouse` and `NutrientChanger` are added to the unit alone, not to the prefab.
    EXPECT_FALSE(prefab.has<MoveToMouse>());
    EXPECT_FALSE(prefab.has<NutrientChanger>());

    // Both hold the filled values; the unit's are its own copies.
    for (const flecs::entity entity : {prefab, unit}) {
        SCOPED_TRACE(entity == prefab ? "prefab" : "unit");
        // `owns` excludes inherited components. The unit therefore holds its own copies rather
        // than reading through the prefab.
        EXPECT_TRUE(entity.owns<Area>() && entity.owns<Sprite>() && entity.owns<Animation>() &&
                    entity.owns<Movement>() && entity.owns<MoveTo>() && entity.owns<MoveQueue>());
        const Area& area = *entity.get<Area>();
        EXPECT_EQ(area.x, 16.0);
        EXPECT_EQ(area.y, 16.0);
        EXPECT_EQ(area.width, 64.0);
        EXPECT_EQ(area.height, 64.0);
        EXPECT_EQ(area.remainderX, 0.0f);
        EXPECT_EQ(area.remainderY, 0.0f);
        const Sprite& sprite = *entity.get<Sprite>();
        EXPECT_NE(sprite.texture, nullptr);
        EXPECT_EQ(sprite.srcRect.x, 0);
        EXPECT_EQ(sprite.srcRect.y, 0);
        EXPECT_EQ(sprite.srcRect.w, 64);
        EXPECT_EQ(sprite.srcRect.h, 64);
        const Animation& animation = *entity.get<Animation>();
        EXPECT_EQ(animation.columns, 3);
        EXPECT_EQ(animation.rows, 2);
        EXPECT_EQ(animation.frame, 0);
        EXPECT_EQ(animation.frameTime, 0.1f);
        EXPECT_EQ(animation.elapsed, 0.0f);
        const Movement& movement = *entity.get<Movement>();
        EXPECT_EQ(movement.maxSpeed, 100.0f);
        EXPECT_EQ(movement.velocityX, 0.0f);
        EXPECT_EQ(movement.velocityY, 0.0f);
        EXPECT_EQ(movement.acceleration, 1000.0f);
        const MoveTo& target = *entity.get<MoveTo>();
        EXPECT_EQ(target.x, 16);
        EXPECT_EQ(target.y, 16);
        EXPECT_EQ(target.arrivalRadius, 5.0f);
        EXPECT_TRUE(entity.get<MoveQueue>()->queuedX.empty());
        EXPECT_TRUE(entity.get<MoveQueue>()->queuedY.empty());
    }
    // The copies share one texture pointer, since copying a `Sprite` copies the pointer, not the
    // texture.
    EXPECT_EQ(unit.get<Sprite>()->texture, prefab.get<Sprite>()->texture);
    // Creating the instance leaves the prefab's name and lookup unchanged.
    EXPECT_EQ(world.lookup("TestPrefab"), prefab);

    // Changing every component of the unit reaches nothing of the prefab.
    unit.get_mut<Area>()->x = 300.0;
    unit.get_mut<Sprite>()->srcRect.x = 128;
    unit.get_mut<Animation>()->frame = 4;
    unit.get_mut<Movement>()->velocityX = 20.0f;
    unit.get_mut<MoveTo>()->x = 99;
    unit.get_mut<MoveQueue>()->queuedX.push_back(7);
    unit.get_mut<MoveQueue>()->queuedY.push_back(8);
    EXPECT_EQ(prefab.get<Area>()->x, 16.0);
    EXPECT_EQ(prefab.get<Sprite>()->srcRect.x, 0);
    EXPECT_EQ(prefab.get<Animation>()->frame, 0);
    EXPECT_EQ(prefab.get<Movement>()->velocityX, 0.0f);
    EXPECT_EQ(prefab.get<MoveTo>()->x, 16);
    EXPECT_TRUE(prefab.get<MoveQueue>()->queuedX.empty());
}

TEST(GameMap, CellsAreWholeNumbersFromTheCurrentSecond)
{
    // Each run builds two games back to back and compares their maps.
    SoftwareCanvas canvas{64, 64};
    // Two start-ups within one calendar second; the clock may turn between them,
    // so a few tries are allowed.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        std::vector<double> first = buildGame(canvas.renderer()).game->world.lookup("Map").get<MapGrid>()->cells;
        std::vector<double> second = buildGame(canvas.renderer()).game->world.lookup("Map").get<MapGrid>()->cells;
        // If the second turned between the two builds, the maps may differ legitimately, so the
        // run is discarded and repeated.
        if (std::time(nullptr) != before) {
            continue;
        }
        ASSERT_EQ(first.size(), 10000u);
        for (const double cell : first) {
            // Every cell lies in [0, 100] and has no fractional part.
            ASSERT_TRUE(cell >= 0.0 && cell <= 100.0 && std::floor(cell) == cell) << cell;
        }
        // Filled, not left at zero: ten thousand draws reach both ends.
        EXPECT_EQ(*std::min_element(first.begin(), first.end()), 0.0);
        EXPECT_EQ(*std::max_element(first.begin(), first.end()), 100.0);
        // Two games built within the same second must produce identical cells.
        EXPECT_EQ(first, second);
        return;
    }
    FAIL() << "the clock kept turning between two start-ups";
}

TEST(GameSprites, AMissingSheetLeavesANullTextureAndTheGameRuns)
{
    struct Case {
        const char* present;
        bool mapTexture;
        bool unitTexture;
    };
    // Each case puts only one sheet into an empty folder, so the other sheet's texture stays null.
    for (const Case c : {Case{"anim.png", false, true}, Case{"map.png", true, false}}) {
        SCOPED_TRACE(c.present);
        TemporaryFolder folder;
        copySpriteSheet(c.present, folder.path());
        SoftwareCanvas canvas{640, 480};
        // The game is built from the temporary folder instead of the default sprite location.
        const BuiltGame built = buildGame(canvas.renderer(), folder.path());
        const flecs::world& world = built.game->world;
        EXPECT_EQ(world.lookup("Map").get<Sprite>()->texture != nullptr, c.mapTexture);
        const flecs::entity unit = theUnit(world);
        ASSERT_TRUE(unit.is_alive());
        EXPECT_EQ(unit.get<Sprite>()->texture != nullptr, c.unitTexture);

        // The unit still walks, animates and feeds the map.
        const std::vector<double> cellsBefore = world.lookup("Map").get<MapGrid>()->cells;
        // The unit starts at (16, 16), so the target (200, 16) lies to its right.
        unit.get_mut<MoveQueue>()->queuedX.push_back(200);
        unit.get_mut<MoveQueue>()->queuedY.push_back(16);
        // 20 frames of 0.05 s add up to one second of simulated time.
        for (int frame = 0; frame < 20; ++frame) {
            world.progress(0.05f);
        }
        EXPECT_GT(unit.get<Area>()->x, 16.0);
        EXPECT_NE(unit.get<Animation>()->frame, 0);
        // Any change to the cells counts as the unit having fed the map.
        EXPECT_NE(world.lookup("Map").get<MapGrid>()->cells, cellsBefore);
    }
}

// Counts finalisations of the world it is registered with.
void countFinalisation(ecs_world_t*, void* counter)
{
    // `counter` is the test's local `int`, which it registers along with this callback.
    ++*static_cast<int*>(counter);
}

TEST(GameLifetime, DestroyingTheGameFinalisesTheWorldOnceAndKeepsTheTextures)
{
    SoftwareCanvas canvas{64, 64};
    BuiltGame built = buildGame(canvas.renderer());
    int finalisations = 0;
    // Registers the counter to run when the world finalises. The expectation after the reset then
    // checks the world was finalised exactly once.
    ecs_atfini(built.game->world, countFinalisation, &finalisations);
    SDL_Texture* tiles = built.game->world.lookup("Map").get<Sprite>()->texture;
    SDL_Texture* unit = theUnit(built.game->world).get<Sprite>()->texture;

    // Destroying the game destroys its world.
    built.game.reset();
    EXPECT_EQ(finalisations, 1);
    // The textures belong to the cache, which never destroys them.
    for (SDL_Texture* texture : {tiles, unit}) {
        int width = 0;
        // `SDL_QueryTexture` returns 0 only for a texture that is still valid. A positive width
        // also shows the texture still holds its image.
        EXPECT_EQ(SDL_QueryTexture(texture, nullptr, nullptr, &width, nullptr), 0) << SDL_GetError();
        EXPECT_GT(width, 0);
    }
}

}  // namespace
