// Which lifecycle hooks run, and how often, for each kind of change; and which hooks
// a C++ type gets from its traits.
#include "probe.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

struct HookOther {
    int x = 1;
};
struct HookTag {};

namespace {

struct Hooks : ::testing::Test {
    flecs::world world;
    ecs_entity_t probe_id = 0;
    void SetUp() override {
        Probe::live = 0;
        Probe::errors = 0;
        probe_id = probe::install(world);
    }
    void TearDown() override { EXPECT_EQ(Probe::errors, 0); }
    HookCounts take() {
        HookCounts c = probe::counts;
        probe::counts = HookCounts{};
        return c;
    }
};

HookCounts make(std::initializer_list<std::pair<int HookCounts::*, int>> values) {
    HookCounts c;
    for (auto [field, n] : values) c.*field = n;
    return c;
}

TEST_F(Hooks, AddAndSetConstructOnceThenAssign) {
    flecs::entity e = world.entity();
    e.add<Probe>();
    EXPECT_EQ(take(), make({{&HookCounts::ctor, 1}}));
    e.set<Probe>(Probe(7)); // moved in
    EXPECT_EQ(take(), make({{&HookCounts::move, 1}}));
    Probe copy(8);
    e.set(copy); // copied in
    EXPECT_EQ(take(), make({{&HookCounts::copy, 1}}));
    EXPECT_EQ(e.get<Probe>()->value, 8);

    flecs::entity f = world.entity();
    f.set<Probe>(Probe(3)); // a new value: constructed, then assigned
    EXPECT_EQ(take(), make({{&HookCounts::ctor, 1}, {&HookCounts::move, 1}}));
}

TEST_F(Hooks, TableMovesUseCtorMoveDtor) {
    flecs::entity e = world.entity().set<Probe>(Probe(5));
    take();
    e.add<HookOther>();
    EXPECT_EQ(take(), make({{&HookCounts::ctor_move_dtor, 1}}));
    e.remove<HookOther>();
    e.add<HookTag>();
    EXPECT_EQ(take(), make({{&HookCounts::ctor_move_dtor, 2}}));
    EXPECT_EQ(e.get<Probe>()->value, 5);
    e.remove<Probe>();
    EXPECT_EQ(take(), make({{&HookCounts::dtor, 1}}));
    EXPECT_EQ(Probe::live, 0);
}

TEST_F(Hooks, DeleteDestroysAndFillsTheHoleWithTheLastRow) {
    flecs::entity a = world.entity().set<Probe>(Probe(1));
    flecs::entity b = world.entity().set<Probe>(Probe(2));
    flecs::entity c = world.entity().set<Probe>(Probe(3));
    take();
    a.destruct(); // not the last row: the last value moves into its place
    EXPECT_EQ(take(), make({{&HookCounts::dtor, 1}, {&HookCounts::ctor_move_dtor, 1}}));
    c.destruct(); // now the last row (it moved into a's place? then b is last)
    HookCounts after = take();
    EXPECT_EQ(after.dtor, 1);
    EXPECT_LE(after.ctor_move_dtor, 1);
    EXPECT_EQ(b.get<Probe>()->value, 2);
    EXPECT_EQ(Probe::live, 1);
}

TEST_F(Hooks, IsAConstructsThenCopiesTheBaseValue) {
    flecs::entity base = world.entity().add(flecs::Prefab).set<Probe>(Probe(9));
    take();
    flecs::entity inst = world.entity().is_a(base);
    EXPECT_EQ(take(), make({{&HookCounts::ctor, 1}, {&HookCounts::copy, 1}}));
    EXPECT_TRUE(inst.owns<Probe>());
    inst.get_mut<Probe>()->value = 10;
    EXPECT_EQ(base.get<Probe>()->value, 9);
}

TEST_F(Hooks, GrowthMovesValuesInArraysAndFinaliseDestroysEachOnce) {
    std::vector<flecs::entity> entities;
    for (int i = 0; i < 100; i++) entities.push_back(world.entity().set<Probe>(Probe(i)));
    HookCounts c = take();
    EXPECT_EQ(c.ctor, 100);
    EXPECT_GT(c.ctor_move_dtor, 0); // the column grew
    for (int i = 0; i < 100; i++) ASSERT_EQ(entities[(size_t)i].get<Probe>()->value, i);
    EXPECT_EQ(Probe::live, 100);
    world = flecs::world(); // finalise the old world
    EXPECT_EQ(probe::counts.dtor, 100);
    EXPECT_EQ(Probe::live, 0);
    probe_id = probe::install(world);
}

TEST_F(Hooks, DeferredSetKeepsTheValueAliveUntilApplied) {
    flecs::entity e = world.entity().add<HookOther>();
    world.system<HookOther>("Setter").each([](flecs::entity self, HookOther &) { self.set<Probe>(Probe(4)); });
    world.progress();
    EXPECT_EQ(e.get<Probe>()->value, 4);
    EXPECT_EQ(Probe::live, 1);
    world.progress(); // now the entity owns it: assigned, not constructed again
    EXPECT_EQ(Probe::live, 1);
}

// ---- Hook selection from traits ----

struct TrivialType {
    int a;
    float b;
};
struct DefaultsType {
    int a = 1;
    double b = 2.0;
};
struct OwnsStorage {
    std::vector<double> cells;
    int w = 0;
};
struct MoveOnly {
    MoveOnly() = default;
    MoveOnly(MoveOnly &&) = default;
    MoveOnly &operator=(MoveOnly &&) = default;
    std::string s;
};

template <typename T> ecs_type_hooks_t hooks_for(flecs::world &world) {
    return *ecs_get_hooks_id(world, world.component<T>());
}

TEST(HookSelection, FollowsTheTypeTraits) {
    flecs::world world;
    ecs_type_hooks_t trivial = hooks_for<TrivialType>(world);
    EXPECT_FALSE(trivial.ctor || trivial.dtor || trivial.copy || trivial.move || trivial.copy_ctor ||
                 trivial.move_ctor || trivial.ctor_move_dtor || trivial.move_dtor);

    ecs_type_hooks_t defaults = hooks_for<DefaultsType>(world);
    EXPECT_TRUE(defaults.ctor);
    EXPECT_FALSE(defaults.dtor || defaults.copy || defaults.move || defaults.copy_ctor || defaults.move_ctor ||
                 defaults.ctor_move_dtor || defaults.move_dtor);

    ecs_type_hooks_t owns = hooks_for<OwnsStorage>(world);
    EXPECT_TRUE(owns.ctor && owns.dtor && owns.copy && owns.move && owns.copy_ctor && owns.move_ctor &&
                owns.ctor_move_dtor && owns.move_dtor);
    EXPECT_FALSE(owns.on_add || owns.on_set || owns.on_remove);

    ecs_type_hooks_t move_only = hooks_for<MoveOnly>(world);
    EXPECT_TRUE(move_only.flags & ECS_TYPE_HOOK_COPY_ILLEGAL);
    EXPECT_TRUE(move_only.move_ctor);
}

TEST(HookSelection, InstanceOfNonCopyableKeepsItsOwnDefault) {
    flecs::world world;
    flecs::entity base = world.entity().add(flecs::Prefab);
    base.ensure<MoveOnly>().s = "base";
    flecs::entity inst = world.entity().is_a(base); // no copy: must not abort
    ASSERT_TRUE(inst.owns<MoveOnly>());
    EXPECT_EQ(inst.get<MoveOnly>()->s, "");
}

} // namespace
