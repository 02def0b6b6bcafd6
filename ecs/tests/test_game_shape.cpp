// A world built the way the game builds its own, with stand-in component types:
// registration, prefab and instance, singletons, named and unnamed queries, systems
// in five phases with captured entity handles.
#include <flecs.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game_shaped_world.h"

namespace {

// The world as the game sets it up, REST on its default port, without the game's
// systems: the tests add their own, which log the order they run in.
struct GameWorld : ::testing::Test, ecs_test::GameShapedWorld {
    GameWorld() : GameShapedWorld({.rest = ecs_test::RestServer::DefaultPort, .mapSide = 10, .systems = false}) {}

    std::vector<std::string> order;

    void systems() {
        auto log = [this](const char *name) { order.push_back(name); };
        world.system<TickTimer>("Pre-tick").kind(flecs::PreUpdate).each([log](flecs::iter &it, size_t, TickTimer &t) {
            log("Pre-tick");
            t.elapsed += (double)it.delta_time();
            if (t.elapsed >= t.interval) {
                t.ticked = true;
                t.elapsed -= t.interval;
            }
        });
        world.system<Area, MoveQueue>("Move").each([log](Area &, MoveQueue &) { log("Move"); });
        world.system<NutrientChanger, Area>("ChangeNutrients").term_at(0).inout().term_at(1).inout().each(
            [log, m = map, t = nutrientTimer](NutrientChanger &f, Area &) {
                log("ChangeNutrients");
                const TickTimer *timer = t.get<TickTimer>();
                if (!timer || !timer->ticked) return;
                MapGrid *g = m.get_mut<MapGrid>();
                if (g) g->cells[0] += f.amount;
            });
        world.system<TickTimer>("Post-Tick").kind(flecs::PostUpdate).each([log](TickTimer &t) {
            log("Post-Tick");
            t.ticked = false;
        });
        world.system<TickTimer, const FrameTimer>("PreDraw").kind(flecs::PreStore).each(
            [log](flecs::iter &, size_t, TickTimer &, const FrameTimer &) { log("PreDraw"); });
        world.system<const MapGrid, Sprite>("DrawMap").kind(flecs::OnStore).each(
            [log](const MapGrid &, Sprite &) { log("DrawMap"); });
        world.system<TickTimer, const FrameTimer>("PostDraw").kind(flecs::OnStore).each(
            [log](flecs::entity e, TickTimer &, const FrameTimer &) { log(e.name().c_str()); });
    }
};

TEST_F(GameWorld, SetUpGivesTheNamedEntitiesAndValues) {
    EXPECT_EQ(world.lookup("TestPrefab"), prefab);
    EXPECT_EQ(world.get<flecs::Rest>()->port, 27750);

    // Explicit registration of an empty type still makes a component of size 0.
    flecs::entity follows = world.entity<MoveToMouse>();
    ASSERT_TRUE(follows.has<flecs::Component>());
    EXPECT_EQ(follows.get<flecs::Component>()->size, 0);
    EXPECT_LT(follows.id(), (flecs::entity_t)FLECS_HI_COMPONENT_ID);

    // A tag used first on the entity of its name is that entity, and no component.
    EXPECT_EQ(world.entity<FrameTimer>(), frameTimer);
    EXPECT_TRUE(frameTimer.has(frameTimer.id()));
    EXPECT_FALSE(frameTimer.has<flecs::Component>());
    EXPECT_STREQ(frameTimer.symbol().c_str(), "FrameTimer");

    EXPECT_DOUBLE_EQ(nutrientTimer.get<TickTimer>()->interval, 0.1);
    EXPECT_EQ(frameTimer.get<TickTimer>()->interval, 1.0 / 120.0);
    EXPECT_EQ(map.get<MapGrid>()->cells.size(), 100u);
    EXPECT_EQ(map.get<MapGrid>()->tileSize, 32);

    // The instance owns copies of the prefab's values; prefab tag and name stay behind.
    EXPECT_TRUE(unit.owns<Area>());
    EXPECT_TRUE(unit.owns<MoveQueue>());
    EXPECT_DOUBLE_EQ(unit.get<Area>()->width, 64.0);
    EXPECT_FALSE(unit.has(flecs::Prefab));
    EXPECT_STREQ(unit.name().c_str(), "");
    EXPECT_DOUBLE_EQ(unit.get<NutrientChanger>()->amount, 2.0);
    unit.get_mut<MoveQueue>()->queuedX.push_back(5);
    EXPECT_TRUE(prefab.get<MoveQueue>()->queuedX.empty());

    flecs::string type = unit.type().str();
    EXPECT_NE(std::string(type.c_str()).find("(IsA,TestPrefab)"), std::string::npos) << type.c_str();
}

// What an instance reads of a component it has only through its prefab: nothing,
// unless the component is shared through IsA by its (OnInstantiate, Inherit) trait.
TEST_F(GameWorld, InstanceReadsOnlyOwnedOrSharedValues) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::function<const void *(flecs::entity)> get;
        std::function<bool(flecs::entity)> has;
        bool reads_prefab;
    } cases[] = {
        {"its own copy removed", [this] { unit.remove<Sprite>(); },
         [](flecs::entity e) -> const void * { return e.get<Sprite>(); },
         [](flecs::entity e) { return e.has<Sprite>(); }, false},
        {"given to the prefab later", [this] { prefab.set<TickTimer>({0.5, 0.0, false}); },
         [](flecs::entity e) -> const void * { return e.get<TickTimer>(); },
         [](flecs::entity e) { return e.has<TickTimer>(); }, false},
        {"shared by its trait",
         [this] {
             world.entity<Animation>().add(flecs::OnInstantiate, flecs::Inherit);
             unit.remove<Animation>();
         },
         [](flecs::entity e) -> const void * { return e.get<Animation>(); },
         [](flecs::entity e) { return e.has<Animation>(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_TRUE(c.has(unit));
        EXPECT_EQ(c.get(unit), c.reads_prefab ? c.get(prefab) : nullptr);
        EXPECT_NE(c.get(prefab), nullptr);
    }
}

// (OnInstantiate, DontInherit) keeps an id on the prefab alone: an instance made
// afterwards neither copies it nor has it through IsA, for a tag and for the pairs of
// a relationship alike.
TEST_F(GameWorld, DontInheritIdsStayOnThePrefab) {
    flecs::entity note = world.entity("Note").add(flecs::OnInstantiate, flecs::DontInherit);
    flecs::entity label = world.entity("Label").add(flecs::OnInstantiate, flecs::DontInherit);
    flecs::entity target = world.entity("Target");
    prefab.add(label);
    prefab.add(note, target);
    flecs::entity instance = world.entity().is_a(prefab);
    EXPECT_FALSE(instance.has(label));
    EXPECT_FALSE(instance.has(note, target));
    EXPECT_FALSE(instance.owns(note, target));
    EXPECT_TRUE(instance.has<Sprite>());
}

TEST_F(GameWorld, QueriesSkipThePrefab) {
    int matched = 0;
    auto q = world.query_builder<const MoveToMouse, MoveQueue>().build();
    q.each([&](const MoveToMouse &, MoveQueue &queue) {
        queue.queuedX.push_back(1);
        matched++;
    });
    EXPECT_EQ(matched, 1);
    EXPECT_EQ(unit.get<MoveQueue>()->queuedX.size(), 1u);
    EXPECT_TRUE(prefab.get<MoveQueue>()->queuedX.empty());

    const ecs_query_t *camera_query = ecs_query_get(world, world.lookup("CameraQuery"));
    ASSERT_NE(camera_query, nullptr);
    EXPECT_EQ(ecs_query_count(camera_query), 1);
}

TEST_F(GameWorld, FrameRunsSystemsByPhaseThenCreation) {
    systems();
    world.progress();
    std::vector<std::string> expected = {"Pre-tick", "Pre-tick",        "Move",    "ChangeNutrients",
                                         "Post-Tick", "Post-Tick",      "PreDraw", "DrawMap", "FrameTimer"};
    EXPECT_EQ(order, expected);
    for (const char *name : {"Pre-tick", "Move", "PostDraw"}) {
        flecs::entity s = world.lookup(name);
        ASSERT_TRUE(s.is_alive()) << name;
        EXPECT_TRUE(s.has(flecs::System));
        EXPECT_EQ(ecs_get_target(world, s, EcsDependsOn, 1), 0u) << name;
    }
    flecs::entity move = world.lookup("Move");
    EXPECT_TRUE(move.has(flecs::DependsOn, flecs::OnUpdate));
    EXPECT_TRUE(move.has(flecs::OnUpdate));
    flecs::entity predraw = world.lookup("PreDraw");
    EXPECT_TRUE(predraw.has(flecs::DependsOn, flecs::PreStore));
    EXPECT_FALSE(predraw.has(flecs::OnUpdate));
    EXPECT_FALSE(predraw.has(flecs::DependsOn, flecs::OnUpdate));
}

TEST_F(GameWorld, GatedSystemWritesThroughCapturedHandles) {
    systems();
    for (int i = 0; i < 10; i++) world.progress(0.025f);
    // The nutrient timer ticks every 0.1 s of frame time: twice in 0.25 s.
    EXPECT_DOUBLE_EQ(map.get<MapGrid>()->cells[0], 4.0);
}

} // namespace
