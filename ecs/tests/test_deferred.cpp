// Changes made while a system runs: values of components the entity owns are written
// at once and signalled at the end of the frame; structural changes wait, in order;
// an entity named while deferred is found at once.
#include <flecs.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct DefValue {
    int v = 0;
};
struct DefRunner {
    int runs = 0;
};

namespace {

// Runs `body` once, inside a system of the next frame.
void inside_a_frame(flecs::world &world, std::function<void()> body) {
    world.entity().set<DefRunner>({});
    world.system<DefRunner>().each([body](DefRunner &r) {
        if (r.runs++ == 0) body();
    });
    world.progress();
}

TEST(DeferredValues, OwnedComponentIsWrittenAtOnceAndLaterWritesAddUp) {
    flecs::world world;
    flecs::entity other = world.entity().set<DefValue>({1});
    int after_set = 0, own_after_set = 0, own_field_after_set = 0;
    world.system<DefValue>("Writer").each([&](flecs::entity self, DefValue &own) {
        if (self == other) return;
        other.set<DefValue>({11});
        after_set = other.get<DefValue>()->v;
        other.get_mut<DefValue>()->v += 100;
        other.ensure<DefValue>().v += 1000;
        // The system's own entity, through its field and through get.
        self.set<DefValue>({7});
        own_after_set = self.get<DefValue>()->v;
        own_field_after_set = own.v;
    });
    flecs::entity self = world.entity().set<DefValue>({0});
    world.progress();
    EXPECT_EQ(after_set, 11);
    EXPECT_EQ(other.get<DefValue>()->v, 1111);
    EXPECT_EQ(own_after_set, 7);
    EXPECT_EQ(own_field_after_set, 7);
    EXPECT_EQ(self.get<DefValue>()->v, 7);
}

struct SetSignals {
    std::vector<int> values;
    bool while_deferred = false;
};

TEST(DeferredValues, ModifiedSignalWaitsForTheEndOfTheFrame) {
    flecs::world world;
    SetSignals signals;
    ecs_entity_t value_id = world.component<DefValue>();
    ecs_type_hooks_t hooks = *ecs_get_hooks_id(world, value_id);
    hooks.ctx = &signals;
    hooks.on_set = [](ecs_iter_t *it) {
        auto *s = static_cast<SetSignals *>(it->ctx);
        s->values.push_back(static_cast<DefValue *>(it->ptrs[0])->v);
        s->while_deferred |= ecs_is_deferred(it->world);
    };
    ecs_set_hooks_id(world, value_id, &hooks);
    flecs::entity e = world.entity().set<DefValue>({1});
    signals.values.clear();

    size_t signals_during_frame = 1;
    inside_a_frame(world, [&] {
        e.set<DefValue>({2});
        e.get_mut<DefValue>()->v = 3;
        signals_during_frame = signals.values.size();
    });
    EXPECT_EQ(signals_during_frame, 0u);
    EXPECT_EQ(signals.values, std::vector<int>{3}); // signalled after the later write
    EXPECT_FALSE(signals.while_deferred);
}

// Sequences of changes to one component inside a system, on an entity that owns it
// and on one that does not: the end state is that of applying them in order.
TEST(DeferredValues, StructuralChangesKeepTheirOrder) {
    enum class Op { Remove, Set5, Set7 };
    struct Case {
        const char *name;
        std::vector<Op> ops;
        std::optional<int> end;
    } cases[] = {
        {"remove then set", {Op::Remove, Op::Set5}, 5},
        {"set then remove", {Op::Set5, Op::Remove}, std::nullopt},
        {"set twice", {Op::Set5, Op::Set7}, 7},
        {"remove, set, remove, set", {Op::Remove, Op::Set7, Op::Remove, Op::Set5}, 5},
    };
    for (const Case &c : cases) {
        for (bool owns : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (owns ? ", owned" : ", not owned"));
            flecs::world world;
            flecs::entity e = world.entity();
            if (owns) e.set<DefValue>({1});
            inside_a_frame(world, [&] {
                for (Op op : c.ops) {
                    if (op == Op::Remove)
                        e.remove<DefValue>();
                    else
                        e.set<DefValue>({op == Op::Set5 ? 5 : 7});
                }
            });
            ASSERT_EQ(e.has<DefValue>(), c.end.has_value());
            if (c.end) {
                EXPECT_EQ(e.get<DefValue>()->v, *c.end);
            }
        }
    }
}

// However an entity made inside a system gets its name, the name and the path
// resolve at once, and still after the frame.
TEST(DeferredNames, EntityNamedInsideASystemIsFoundAtOnce) {
    struct Case {
        const char *path;
        std::function<flecs::entity(flecs::world &, flecs::entity parent)> make;
        const char *name;
        const char *full_path;
    } cases[] = {
        {"Spawned", [](flecs::world &w, flecs::entity) { return w.entity("Spawned"); }, "Spawned", "::Spawned"},
        {"Fresh::Leaf", [](flecs::world &w, flecs::entity) { return w.entity("Fresh::Leaf"); }, "Leaf",
         "::Fresh::Leaf"},
        {"Parent::Named", [](flecs::world &w, flecs::entity p) { return w.entity().child_of(p).set_name("Named"); },
         "Named", "::Parent::Named"},
        {"Parent::Later", [](flecs::world &w, flecs::entity p) { return w.entity().set_name("Later").child_of(p); },
         "Later", "::Parent::Later"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        flecs::world world;
        flecs::entity parent = world.entity("Parent");
        flecs::entity made;
        std::string name_during, path_during;
        flecs::entity found_during, made_again;
        inside_a_frame(world, [&] {
            made = c.make(world, parent);
            name_during = made.name().c_str();
            path_during = made.path().c_str();
            found_during = world.lookup(c.path);
            made_again = world.entity(c.path);
            made.set<DefValue>({4});
        });
        EXPECT_EQ(name_during, c.name);
        EXPECT_EQ(path_during, c.full_path);
        EXPECT_EQ(found_during, made);
        EXPECT_EQ(made_again, made);
        EXPECT_EQ(world.lookup(c.path), made);
        EXPECT_EQ(made.path(), c.full_path);
        EXPECT_EQ(made.get<DefValue>()->v, 4);
    }
}

TEST(DeferredNames, ANameTakenInItsScopeStaysWithItsEntity) {
    flecs::world world;
    flecs::entity taken = world.entity("Taken");
    flecs::entity other, doomed;
    flecs::entity found_during;
    inside_a_frame(world, [&] {
        other = world.entity();
        ecs_set_name(world, other, "Taken");
        doomed = world.entity("Doomed");
        doomed.destruct();
        found_during = world.lookup("Taken");
    });
    EXPECT_EQ(found_during, taken);
    EXPECT_EQ(world.lookup("Taken"), taken);
    EXPECT_EQ(ecs_get_name(world, other), nullptr);
    EXPECT_FALSE(doomed.is_alive());
    EXPECT_EQ(world.lookup("Doomed"), flecs::entity());
}

} // namespace
