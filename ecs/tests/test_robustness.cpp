// Changes outside input can make through the C interface (deleting any entity or
// component, adding or removing any id) leave the world consistent and running.
#include <flecs.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

struct RbTimer {
    double elapsed = 0;
    bool ticked = false;
};
struct RbQueue {
    std::deque<int> xs;
};
struct RbTag {};

namespace {

// A small world like the game's: two timers, a unit with a queue, systems in three
// phases, one gated on a captured timer handle.
struct Running : ::testing::Test {
    flecs::world world;
    flecs::entity timer, other_timer, unit;
    int ticks = 0, moves = 0, gated = 0, gate_missing = 0;

    void SetUp() override {
        timer = world.entity("Timer").set<RbTimer>({});
        other_timer = world.entity("Other").set<RbTimer>({});
        unit = world.entity().set<RbQueue>({}).add<RbTag>();
        unit.get_mut<RbQueue>()->xs.push_back(1);
        world.system<RbTimer>("Tick").kind(flecs::PreUpdate).each([this](flecs::iter &it, size_t, RbTimer &t) {
            t.elapsed += it.delta_time();
            ticks++;
        });
        world.system<RbQueue, const RbTag>("Move").each([this](RbQueue &, const RbTag &) { moves++; });
        world.system<RbQueue>("Gated").kind(flecs::OnStore).each([this, t = timer](RbQueue &) {
            const RbTimer *rt = t.get<RbTimer>();
            if (!rt) {
                gate_missing++;
                return;
            }
            gated++;
        });
    }
    void frames(int n = 3) {
        for (int i = 0; i < n; i++) EXPECT_TRUE(world.progress(0.01f));
    }
    void reset() { ticks = moves = gated = gate_missing = 0; }
};

TEST_F(Running, DeletingAComponentInUseStopsItsSystemsOnly) {
    frames(1);
    EXPECT_EQ(ticks, 2);
    reset();
    ecs_delete(world, world.entity<RbTimer>());
    EXPECT_TRUE(timer.is_alive());
    EXPECT_FALSE(timer.has<RbTimer>()); // re-registers a fresh RbTimer, which the timer lacks
    frames();
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(moves, 3);
    EXPECT_EQ(gated, 0);
    EXPECT_EQ(gate_missing, 3);
    // The type can be used again; the old systems keep their old, dead id.
    timer.set<RbTimer>({5, false});
    EXPECT_EQ(timer.get<RbTimer>()->elapsed, 5);
}

TEST_F(Running, DeletingQueriedEntitiesOutsideAndInsideAFrame) {
    ecs_delete(world, other_timer);
    frames(1);
    EXPECT_EQ(ticks, 1);
    world.system<RbQueue>("Killer").kind(flecs::PostUpdate).each([](flecs::entity e, RbQueue &) { e.destruct(); });
    reset();
    frames(1);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(gated, 1); // deleted at the end of the frame, after every system ran
    EXPECT_FALSE(unit.is_alive());
    reset();
    frames(1);
    EXPECT_EQ(moves + gated, 0);
}

TEST_F(Running, DeletingThePhaseOrAPairTargetOfSystems) {
    ecs_delete(world, EcsPreUpdate);
    flecs::entity tick = world.lookup("Tick");
    EXPECT_TRUE(tick.is_alive());
    EXPECT_EQ(tick.target(flecs::DependsOn), flecs::entity());
    frames(1);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(moves, 1);
    // Outside input moving a system between phases.
    tick.add(flecs::DependsOn, flecs::OnStore);
    reset();
    frames(1);
    EXPECT_EQ(ticks, 2);
}

TEST_F(Running, TogglingPrefabOrDisabledOnMatchedEntities) {
    struct Case {
        ecs_entity_t id;
    } cases[] = {{EcsPrefab}, {EcsDisabled}};
    for (const Case &c : cases) {
        reset();
        ecs_add_id(world, unit, c.id);
        frames(1);
        EXPECT_EQ(moves, 0);
        ecs_remove_id(world, unit, c.id);
        frames(1);
        EXPECT_EQ(moves, 1);
    }
    // Disabling a system leaves it out of the frame.
    ecs_enable(world, world.lookup("Move"), false);
    reset();
    frames(1);
    EXPECT_EQ(moves, 0);
}

TEST_F(Running, RemovingTheSystemsOwnParts) {
    flecs::entity move = world.lookup("Move");
    ecs_remove_id(world, move, ecs_pair(ecs_id(EcsPoly), EcsQuery));
    frames(1);
    EXPECT_EQ(moves, 0);
    flecs::entity gated_system = world.lookup("Gated");
    ecs_remove_id(world, gated_system, ecs_pair(ecs_id(EcsPoly), EcsSystem));
    reset();
    frames(1);
    EXPECT_EQ(gated, 0);
    EXPECT_EQ(ticks, 2);
    // Instantiating a system entity shares nothing that could be freed twice.
    flecs::entity copy = world.entity().is_a(world.lookup("Tick"));
    frames(1);
    copy.destruct();
    ecs_delete(world, world.lookup("Tick"));
    frames(1);
}

TEST_F(Running, ComponentRecordCannotBeBrokenFromOutside) {
    ecs_entity_t timer_type = world.entity<RbTimer>();
    ecs_remove_id(world, timer_type, ecs_id(EcsComponent)); // in use: refused
    ASSERT_TRUE(ecs_has_id(world, timer_type, ecs_id(EcsComponent)));
    EcsComponent wrong{1, 1};
    ecs_set_id(world, timer_type, ecs_id(EcsComponent), sizeof(EcsComponent), &wrong);
    EXPECT_EQ(static_cast<const EcsComponent *>(ecs_get_id(world, timer_type, ecs_id(EcsComponent)))->size,
              (ecs_size_t)sizeof(RbTimer));
    frames(1);
    EXPECT_EQ(ticks, 2);

    // An ordinary entity given the record becomes a component of size 0, usable as a tag.
    flecs::entity plain = world.entity("Plain");
    ecs_add_id(world, plain, ecs_id(EcsComponent));
    ecs_add_id(world, unit, plain);
    EXPECT_TRUE(unit.has(plain));
    EXPECT_EQ(ecs_get_type_info(world, plain), nullptr);
}

TEST_F(Running, BuiltinsAndTheWorldAreKept) {
    for (ecs_entity_t e : {ecs_id(EcsComponent), EcsChildOf, EcsIsA, EcsWorld, EcsFlecs, EcsFlecsCore,
                           ecs_id(EcsIdentifier), ecs_id(EcsPoly), EcsWildcard, EcsSystem}) {
        ecs_delete(world, e);
        EXPECT_TRUE(ecs_is_alive(world, e));
    }
    frames(1);
    EXPECT_EQ(ticks, 2);
}

TEST_F(Running, RelationshipTargetsGoAway) {
    flecs::entity base = world.entity("Base").add(flecs::Prefab).set<RbQueue>({});
    base.get_mut<RbQueue>()->xs.assign({4, 5});
    flecs::entity inst = world.entity().is_a(base);
    flecs::entity parent = world.entity("Parent");
    flecs::entity child = world.entity("Parent::Child").set<RbTimer>({});
    flecs::entity likes = world.entity("Likes");
    unit.add(likes, parent);

    base.destruct();
    EXPECT_FALSE(inst.has(flecs::IsA, base));
    EXPECT_EQ(inst.get<RbQueue>()->xs.size(), 2u); // its own copy stays

    parent.destruct();
    EXPECT_FALSE(child.is_alive());
    EXPECT_EQ(world.lookup("Parent::Child"), flecs::entity());
    EXPECT_FALSE(unit.has(likes, flecs::Wildcard));
    likes.destruct();
    frames(1);
    EXPECT_EQ(ticks, 2);
}

TEST(Lifetime, QueryHandleOutlivesItsEntityAndItsWorld) {
    auto world = std::make_unique<flecs::world>();
    world->entity().add<RbTag>();
    auto named = world->query_builder<const RbTag>("Q").build();
    world->lookup("Q").destruct();
    EXPECT_EQ(named.count(), 1); // the handle keeps the query
    auto unnamed = world->query<const RbTag>();
    world.reset();
    // Releasing the handles after the world went touches nothing of it.
}

} // namespace
