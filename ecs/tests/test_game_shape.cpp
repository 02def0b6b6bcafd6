// A world built the way the game builds its own, with stand-in component types:
// registration, prefab and instance, singletons, named and unnamed queries, systems
// in five phases with captured entity handles.
#include <flecs.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

// Global types: a type registers under its C++ name, as the game's do.
struct Grid {
    int32_t width = 0, height = 0, tileSize = 64;
    std::vector<double> cells;
};
struct Queue {
    std::deque<int32_t> xs, ys;
};
struct Timer {
    double interval = 0.1;
    double elapsed = 0.0;
    bool ticked = false;
};
struct Box {
    double x, y, w, h;
    float rx = 0, ry = 0;
};
struct Pic {
    void *texture;
    int32_t rect[4];
};
struct Follows {};
struct Cam {};
struct Pacer {};
struct Feeder {
    double amount = 3.0;
};

namespace {

struct GameWorld : ::testing::Test {
    flecs::world world;
    flecs::entity prefab, nutrientTimer, frameTimer, map, camera, unit;
    std::vector<std::string> order;

    void build() {
        world.set<flecs::Rest>({});
        world.component<Follows>();
        world.component<Grid>();
        prefab = world.entity("Prefab1").add(flecs::Prefab);
        prefab.insert([](Box &b, Pic &p, Queue &) {
            b.x = 16;
            b.y = 16;
            b.w = 64;
            b.h = 64;
            p.texture = nullptr;
            p.rect[2] = 64;
        });
        nutrientTimer = world.entity("NutrientTimer").add<Timer>();
        frameTimer = world.entity("Pacer").add<Pacer>().set<Timer>({1.0 / 120.0, 0.0, false});
        Grid grid;
        grid.width = grid.height = 10;
        grid.tileSize = 32;
        grid.cells.assign(100, 0.0);
        map = world.entity("Map").set<Grid>(std::move(grid)).set<Pic>({nullptr, {0, 0, 32, 32}});
        camera = world.entity("Cam").add<Cam>().set<Box>({0, 0, 640, 480});
        world.query_builder<const Cam>("CameraQuery").build();
        unit = world.entity();
        unit.add(flecs::IsA, prefab);
        unit.add<Follows>();
        unit.set<Feeder>({2.0});
    }

    void systems() {
        auto log = [this](const char *name) { order.push_back(name); };
        world.system<Timer>("Pre-tick").kind(flecs::PreUpdate).each([log](flecs::iter &it, size_t, Timer &t) {
            log("Pre-tick");
            t.elapsed += (double)it.delta_time();
            if (t.elapsed >= t.interval) {
                t.ticked = true;
                t.elapsed -= t.interval;
            }
        });
        world.system<Box, Queue>("Move").each([log](Box &, Queue &) { log("Move"); });
        world.system<Feeder, Box>("ChangeNutrients").term_at(0).inout().term_at(1).inout().each(
            [log, m = map, t = nutrientTimer](Feeder &f, Box &) {
                log("ChangeNutrients");
                const Timer *timer = t.get<Timer>();
                if (!timer || !timer->ticked) return;
                Grid *g = m.get_mut<Grid>();
                if (g) g->cells[0] += f.amount;
            });
        world.system<Timer>("Post-Tick").kind(flecs::PostUpdate).each([log](Timer &t) {
            log("Post-Tick");
            t.ticked = false;
        });
        world.system<Timer, const Pacer>("PreDraw").kind(flecs::PreStore).each(
            [log](flecs::iter &, size_t, Timer &, const Pacer &) { log("PreDraw"); });
        world.system<const Grid, Pic>("DrawMap").kind(flecs::OnStore).each(
            [log](const Grid &, Pic &) { log("DrawMap"); });
        world.system<Timer, const Pacer>("PostDraw").kind(flecs::OnStore).each(
            [log](flecs::entity e, Timer &, const Pacer &) { log(e.name().c_str()); });
    }
};

TEST_F(GameWorld, SetUpGivesTheNamedEntitiesAndValues) {
    build();
    EXPECT_EQ(world.lookup("Prefab1"), prefab);
    EXPECT_EQ(world.get<flecs::Rest>()->port, 27750);

    // Explicit registration of an empty type still makes a component of size 0.
    flecs::entity follows = world.entity<Follows>();
    ASSERT_TRUE(follows.has<flecs::Component>());
    EXPECT_EQ(follows.get<flecs::Component>()->size, 0);
    EXPECT_LT(follows.id(), (flecs::entity_t)FLECS_HI_COMPONENT_ID);

    // A tag used first on the entity of its name is that entity, and no component.
    EXPECT_EQ(world.entity<Pacer>(), frameTimer);
    EXPECT_TRUE(frameTimer.has(frameTimer.id()));
    EXPECT_FALSE(frameTimer.has<flecs::Component>());
    EXPECT_STREQ(frameTimer.symbol().c_str(), "Pacer");

    EXPECT_DOUBLE_EQ(nutrientTimer.get<Timer>()->interval, 0.1);
    EXPECT_EQ(frameTimer.get<Timer>()->interval, 1.0 / 120.0);
    EXPECT_EQ(map.get<Grid>()->cells.size(), 100u);
    EXPECT_EQ(map.get<Grid>()->tileSize, 32);

    // The instance owns copies of the prefab's values; prefab tag and name stay behind.
    EXPECT_TRUE(unit.owns<Box>());
    EXPECT_TRUE(unit.owns<Queue>());
    EXPECT_DOUBLE_EQ(unit.get<Box>()->w, 64.0);
    EXPECT_FALSE(unit.has(flecs::Prefab));
    EXPECT_STREQ(unit.name().c_str(), "");
    EXPECT_DOUBLE_EQ(unit.get<Feeder>()->amount, 2.0);
    unit.get_mut<Queue>()->xs.push_back(5);
    EXPECT_TRUE(prefab.get<Queue>()->xs.empty());

    flecs::string type = unit.type().str();
    EXPECT_NE(std::string(type.c_str()).find("(flecs.core.IsA,Prefab1)"), std::string::npos) << type.c_str();
}

TEST_F(GameWorld, QueriesSkipThePrefab) {
    build();
    int matched = 0;
    auto q = world.query_builder<const Follows, Queue>().build();
    q.each([&](const Follows &, Queue &queue) {
        queue.xs.push_back(1);
        matched++;
    });
    EXPECT_EQ(matched, 1);
    EXPECT_EQ(unit.get<Queue>()->xs.size(), 1u);
    EXPECT_TRUE(prefab.get<Queue>()->xs.empty());

    const ecs_query_t *camera_query = ecs_query_get(world, world.lookup("CameraQuery"));
    ASSERT_NE(camera_query, nullptr);
    EXPECT_EQ(ecs_query_count(camera_query), 1);
}

TEST_F(GameWorld, FrameRunsSystemsByPhaseThenCreation) {
    build();
    systems();
    world.progress();
    std::vector<std::string> expected = {"Pre-tick", "Pre-tick",        "Move",    "ChangeNutrients",
                                         "Post-Tick", "Post-Tick",      "PreDraw", "DrawMap", "Pacer"};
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
    build();
    systems();
    for (int i = 0; i < 10; i++) world.progress(0.025f);
    // The nutrient timer ticks every 0.1 s of frame time: twice in 0.25 s.
    EXPECT_DOUBLE_EQ(map.get<Grid>()->cells[0], 4.0);
}

} // namespace
