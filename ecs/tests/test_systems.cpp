// Systems and the frame: phase order, kind(), frame time, deferred changes, contexts.
#include <flecs.h>
#include "addon_api.h"
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct SysVal {
    int v = 0;
};
struct SysOther {
    int w = 0;
};
struct SysTag {};

namespace {

TEST(Systems, OrderIsPhaseThenCreation) {
    flecs::world world;
    world.entity().add<SysVal>();
    std::vector<std::string> order;
    // A phase of 0 leaves kind() uncalled, so that system shows where a system with no phase goes:
    // the expectation puts it with OnUpdate, ahead of update2 by creation order.
    struct Def {
        const char *name;
        flecs::entity_t phase;
    } defs[] = {{"store", flecs::OnStore},     {"update1", 0},         {"pre", flecs::PreUpdate},
                {"post", flecs::PostUpdate},   {"update2", flecs::OnUpdate}, {"prestore", flecs::PreStore},
                {"frame", flecs::PreFrame},    {"last", flecs::PostFrame}};
    for (const Def &d : defs) {
        auto builder = world.system<SysVal>(d.name);
        if (d.phase) builder.kind(d.phase);
        std::string name = d.name;
        // The label is copied into each lambda, so every system keeps its own after the loop ends.
        builder.each([&order, name](SysVal &) { order.push_back(name); });
    }
    world.progress();
    EXPECT_EQ(order, (std::vector<std::string>{"frame", "pre", "update1", "update2", "post", "prestore", "store",
                                               "last"}));
    // Moving a system to another phase rebuilds the order.
    order.clear();
    flecs::entity pre = world.lookup("pre");
    // Swapping the DependsOn pair is enough to move a system to another phase; the next progress
    // picks the change up.
    pre.remove(flecs::DependsOn, flecs::PreUpdate).add(flecs::DependsOn, flecs::PostFrame);
    world.progress();
    ASSERT_EQ(order.size(), 8u); // in PostFrame, before "last", which was created after it
    EXPECT_EQ(order[6], "pre");
    EXPECT_EQ(order[7], "last");
    // A disabled system is left out; enabling brings it back.
    order.clear();
    pre.disable();
    world.progress();
    EXPECT_EQ(order.size(), 7u);
    pre.enable();
    world.progress();
    // order was not cleared after the 7-entry frame, so 7 + 8 = 15 shows all eight systems ran
    // again.
    EXPECT_EQ(order.size(), 15u);
}

TEST(Systems, DisabledPhaseRunsNoneOfItsSystemsUntilEnabled) {
    flecs::world world;
    world.entity().add<SysVal>();
    std::vector<std::string> ran;
    for (auto [name, phase] : {std::pair{"update", flecs::OnUpdate},
                               {"prestore1", flecs::PreStore},
                               {"prestore2", flecs::PreStore},
                               {"store", flecs::OnStore}}) {
        world.system<SysVal>(name).kind(phase).each(
            [&ran, label = std::string(name)](SysVal &) { ran.push_back(label); });
    }
    // A handle on the built-in PreStore phase entity, so the phase itself can be disabled and
    // enabled.
    flecs::entity prestore(world, flecs::PreStore);
    auto frame = [&] {
        ran.clear();
        world.progress();
        return ran;
    };
    EXPECT_EQ(frame(), (std::vector<std::string>{"update", "prestore1", "prestore2", "store"}));
    prestore.disable();
    EXPECT_EQ(frame(), (std::vector<std::string>{"update", "store"}));
    EXPECT_EQ(frame(), (std::vector<std::string>{"update", "store"}));
    prestore.enable();
    EXPECT_EQ(frame(), (std::vector<std::string>{"update", "prestore1", "prestore2", "store"}));
    // Disabled from inside a frame, it is left out from the next one.
    world.system<SysVal>("disabler").each([&](SysVal &) { prestore.disable(); });
    EXPECT_EQ(frame(), (std::vector<std::string>{"update", "prestore1", "prestore2", "store"}));
    EXPECT_EQ(frame(), (std::vector<std::string>{"update", "store"}));
}

TEST(Systems, FirstFrameIsOneSixtiethThenMeasured) {
    flecs::world world;
    world.entity().add<SysVal>();
    std::vector<float> deltas;
    world.system<SysVal>().each([&](flecs::iter &it, size_t, SysVal &) { deltas.push_back(it.delta_time()); });
    world.progress();
    world.progress();
    world.progress(0.5f);
    ASSERT_EQ(deltas.size(), 3u);
    // With no time passed in, the first frame has nothing to measure from and gets exactly 1/60 s;
    // the second is measured, so only its range is checked; an explicit value is used as given.
    EXPECT_EQ(deltas[0], 1.0f / 60.0f);
    EXPECT_GT(deltas[1], 0.0f);
    EXPECT_LT(deltas[1], 1.0f);
    EXPECT_EQ(deltas[2], 0.5f);
}

TEST(Systems, ChangesInsideSystemsWaitForTheEndOfTheFrame) {
    flecs::world world;
    flecs::entity e = world.entity().set<SysVal>({1});
    flecs::entity victim = world.entity().set<SysVal>({2});
    bool saw_other = false;
    int seen_in_second = -1;
    world.system<SysVal>("Writer").each([&](flecs::entity self, SysVal &v) {
        if (self == e) {
            v.v = 10;                         // own field: at once
            self.set<SysOther>({5});          // structural: queued
            saw_other = self.has<SysOther>(); // not yet
            victim.destruct();                // queued
        }
    });
    world.system<SysVal>("Reader").kind(flecs::PostUpdate).each([&](flecs::entity self, SysVal &v) {
        // Reader runs in PostUpdate, after Writer's OnUpdate; it sees 10 because the field write
        // went straight into storage, while the queued destruct still leaves victim alive here.
        if (self == e) seen_in_second = v.v;
        if (self == victim) {
            EXPECT_TRUE(victim.is_alive());
        }
    });
    world.progress();
    EXPECT_FALSE(saw_other);
    EXPECT_EQ(seen_in_second, 10);
    // After progress the queue has been applied: the component exists with the value set inside
    // the system, and victim is gone.
    EXPECT_EQ(e.get<SysOther>()->w, 5);
    EXPECT_FALSE(victim.is_alive());
    EXPECT_FALSE(world.is_deferred());
}

TEST(Systems, DeferredEnsureHandsOutAValueThatIsAppliedLater) {
    flecs::world world;
    flecs::entity e = world.entity().add<SysVal>();
    bool had_during = true;
    world.system<SysVal>().each([&](flecs::entity self, SysVal &) {
        // Once the queued component has landed, the system does nothing, so the value is written
        // at most once.
        if (self.has<SysOther>()) return;
        self.ensure<SysOther>().w = 42; // queued with its value
        // The value written through ensure() travels with the queued add; the entity still lacks
        // the component at this point.
        had_during = self.has<SysOther>();
    });
    world.progress();
    EXPECT_FALSE(had_during);
    EXPECT_EQ(e.get<SysOther>()->w, 42);
}

TEST(Systems, QueryEachQueuesStructuralChangesUntilItEnds) {
    flecs::world world;
    for (int i = 0; i < 5; i++) world.entity().set<SysVal>({i});
    int visited = 0;
    world.query<SysVal>().each([&](flecs::entity e, SysVal &) {
        visited++;
        e.add<SysOther>();                 // would move the row being visited
        world.entity().set<SysVal>({100}); // would grow the table being visited
    });
    // Entities created during the iteration are not visited: 5, not 10.
    EXPECT_EQ(visited, 5);
    auto both = world.query<const SysVal, const SysOther>();
    EXPECT_EQ(both.count(), 5);
    // Both kinds of change were applied when each() returned: five entities gained SysOther, and
    // five new ones bring SysVal's total to 10.
    EXPECT_EQ(world.query<const SysVal>().count(), 10);
}

TEST(Systems, FiniActionsRunFirstThenEveryValueGoes) {
    // Declared outside the world's block, so the callback can still write to it while the world is
    // being destroyed.
    struct Seen {
        bool world_intact = false;
    } seen;
    {
        flecs::world world;
        flecs::entity e = world.entity("Kept").set<SysVal>({1});
        (void)e;
        ecs_atfini(
            world,
            [](ecs_world_t *w, void *ctx) {
                // A non-zero lookup result means the named entity still existed when the fini
                // action ran.
                static_cast<Seen *>(ctx)->world_intact = ecs_lookup(w, "Kept") != 0;
            },
            &seen);
    }
    EXPECT_TRUE(seen.world_intact);
}

TEST(Systems, EntityFormAndIterFormAndTags) {
    flecs::world world;
    flecs::entity e = world.entity().set<SysVal>({3}).add<SysTag>();
    flecs::entity seen;
    int sum = 0;
    world.system<SysVal, const SysTag>().each([&](flecs::entity self, SysVal &v, const SysTag &) {
        seen = self;
        sum += v.v;
    });
    // A tag's field is passed by value: taken by value or as `const T&`, whether the
    // term is const or not.
    world.system<SysVal, SysTag>().each([&](SysVal &v, SysTag) { sum += v.v; });
    world.system<SysVal, SysTag>().each([&](flecs::iter &, size_t, SysVal &v, const SysTag &) { sum += v.v; });
    world.progress();
    EXPECT_EQ(seen, e);
    // Three systems each add the entity's 3 in one frame: 9.
    EXPECT_EQ(sum, 9);
    int visited = 0;
    world.query<SysVal, SysTag>().each([&](flecs::entity, SysVal &, SysTag) { visited++; });
    world.query<const SysTag>().each([&](const SysTag &) { visited++; });
    // One matching entity, two queries: 2.
    EXPECT_EQ(visited, 2);
}

// Counts live instances across every constructor, so copies and moves made while a capture is
// stored are balanced by their destructors.
struct CountedCapture {
    static inline int alive = 0;
    CountedCapture() { alive++; }
    CountedCapture(const CountedCapture &) { alive++; }
    CountedCapture(CountedCapture &&) noexcept { alive++; }
    ~CountedCapture() { alive--; }
};

TEST(Systems, ContextIsFreedWithTheSystemAndTheWorld) {
    CountedCapture::alive = 0;
    {
        flecs::world world;
        world.entity().add<SysVal>();
        flecs::system s = world.system<SysVal>("Doomed").each([c = CountedCapture()](SysVal &) { (void)c; });
        world.system<SysVal>("Kept").each([c = CountedCapture()](SysVal &) { (void)c; });
        // Temporaries from building the lambdas are already gone; one capture remains per system.
        EXPECT_EQ(CountedCapture::alive, 2);
        flecs::entity e = world.lookup("Doomed");
        EXPECT_TRUE(e.has(flecs::Query));
        EXPECT_TRUE(e.has(ecs_pair(ecs_id(EcsPoly), EcsSystem)));
        EXPECT_TRUE(e.has(ecs_pair(ecs_id(EcsPoly), EcsQuery)));
        s.destruct();
        // Destroying the system frees its context at once; the other system's capture stays until
        // the world ends.
        EXPECT_EQ(CountedCapture::alive, 1);
        world.progress();
    }
    // The world's teardown released the remaining capture.
    EXPECT_EQ(CountedCapture::alive, 0);
}

TEST(Systems, FrameActionsRunAfterTheQueueIsApplied) {
    flecs::world world;
    flecs::entity e = world.entity().add<SysVal>();
    // Adding a tag is structural, so it is queued until the end of the frame.
    world.system<SysVal>().each([](flecs::entity self, SysVal &) { self.add<SysTag>(); });
    struct Seen {
        flecs::entity e;
        bool had_tag = false;
        bool deferred = true;
    } seen{e};
    // The checks after progress expect the frame action to see the queue already applied and the
    // world out of deferred mode.
    flecs_frame_action_add(
        world,
        [](ecs_world_t *w, void *ctx) {
            auto *s = static_cast<Seen *>(ctx);
            s->had_tag = s->e.has<SysTag>();
            s->deferred = ecs_is_deferred(w);
        },
        &seen);
    world.progress();
    EXPECT_TRUE(seen.had_tag);
    EXPECT_FALSE(seen.deferred);
}

} // namespace
