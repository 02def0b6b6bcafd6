// Ids and generations, pairs, builtin entities, names, paths and lookups, and how
// C++ types are registered.
#include <flecs.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

struct RegEmpty {};
struct RegData {
    int v = 0;
};
struct RegExisting {};
struct RegExistingData {
    double d;
};
struct RegExplicitLater {};
namespace regns {
struct Inner {
    int x;
};
} // namespace regns

namespace {

std::string take(char *s) {
    std::string r = s ? s : "";
    ecs_os_free(s);
    return r;
}

TEST(Ids, RecycledIndexBumpsTheGeneration) {
    flecs::world world;
    ecs_entity_t a = ecs_new(world);
    ecs_delete(world, a);
    EXPECT_FALSE(ecs_is_alive(world, a));
    ecs_entity_t b = ecs_new(world);
    EXPECT_EQ((uint32_t)a, (uint32_t)b);
    EXPECT_NE(a, b);
    EXPECT_EQ(ECS_GENERATION(b), ECS_GENERATION(a) + 1);
    EXPECT_TRUE(ecs_is_alive(world, b));
    EXPECT_FALSE(ecs_is_alive(world, a)); // the stale handle stays dead
    EXPECT_EQ(ecs_get_alive(world, (uint32_t)a), b);
    // A stale handle reads nothing and changes nothing.
    ecs_add_id(world, a, EcsPrefab);
    EXPECT_FALSE(ecs_has_id(world, b, EcsPrefab));
}

TEST(Ids, PairsAndComponentIds) {
    flecs::world world;
    ecs_entity_t rel = ecs_new(world), tgt = ecs_new(world);
    ecs_id_t pair = ecs_pair(rel, tgt);
    EXPECT_TRUE(ECS_IS_PAIR(pair));
    EXPECT_EQ(ECS_PAIR_FIRST(pair), (uint32_t)rel);
    EXPECT_EQ(ECS_PAIR_SECOND(pair), (uint32_t)tgt);
    EXPECT_EQ(pair, ECS_PAIR | ((uint64_t)(uint32_t)rel << 32) | (uint32_t)tgt);
    EXPECT_GE(rel, FLECS_FIRST_USER_ENTITY_ID);
    EXPECT_LT(world.component<RegData>().id(), (ecs_entity_t)FLECS_HI_COMPONENT_ID);

    ecs_entity_t e = ecs_new(world);
    ecs_add_id(world, e, pair);
    EXPECT_TRUE(ecs_has_id(world, e, pair));
    EXPECT_TRUE(ecs_has_id(world, e, ecs_pair(rel, EcsWildcard)));
    EXPECT_EQ(ecs_get_target(world, e, rel, 0), tgt);
    EXPECT_EQ(take(ecs_id_str(world, ecs_pair(EcsChildOf, EcsWildcard))), "(ChildOf,*)");
    // Wildcards and dead parts are never added.
    ecs_add_id(world, e, ecs_pair(rel, EcsWildcard));
    ecs_add_id(world, e, EcsWildcard);
    EXPECT_EQ(ecs_get_type(world, e)->count, 1);
}

TEST(Ids, RemovingAWildcardPairRemovesEveryMatch) {
    struct Case {
        const char *name;
        bool inside_a_frame;
    } cases[] = {{"at once", false}, {"from a system", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        flecs::world world;
        flecs::entity likes = world.entity("Likes"), hates = world.entity("Hates");
        flecs::entity a = world.entity("A"), b = world.entity("B");
        flecs::entity e = world.entity("E").add(likes, a).add(likes, b).add(hates, a).add<RegEmpty>();
        auto remove_likes = [&] { ecs_remove_id(world, e, ecs_pair(likes, EcsWildcard)); };
        if (c.inside_a_frame) {
            world.system<const RegEmpty>().each([&](const RegEmpty &) { remove_likes(); });
            world.progress();
        } else {
            remove_likes();
        }
        EXPECT_FALSE(e.has(likes, flecs::Wildcard));
        EXPECT_TRUE(e.has(hates, a));
        EXPECT_TRUE(e.has<RegEmpty>());
        EXPECT_EQ(world.lookup("E"), e);
        ecs_remove_id(world, e, ecs_pair(EcsWildcard, a));
        EXPECT_FALSE(e.has(hates, a));
    }
}

TEST(Builtins, HaveTheirPaths) {
    flecs::world world;
    struct Case {
        ecs_entity_t id;
        const char *path;
    } cases[] = {
        {ecs_id(EcsComponent), "flecs.core.Component"}, {ecs_id(EcsIdentifier), "flecs.core.Identifier"},
        {EcsName, "flecs.core.Name"},                   {EcsSymbol, "flecs.core.Symbol"},
        {EcsPrefab, "flecs.core.Prefab"},               {EcsDisabled, "flecs.core.Disabled"},
        {EcsIsA, "flecs.core.IsA"},                     {EcsChildOf, "flecs.core.ChildOf"},
        {EcsDependsOn, "flecs.core.DependsOn"},         {EcsOnInstantiate, "flecs.core.OnInstantiate"},
        {EcsOverride, "flecs.core.Override"},           {EcsInherit, "flecs.core.Inherit"},
        {EcsDontInherit, "flecs.core.DontInherit"},     {EcsWildcard, "flecs.core.Wildcard"},
        {EcsAny, "flecs.core.Any"},                     {EcsModule, "flecs.core.Module"},
        {EcsQuery, "flecs.core.Query"},                 {EcsWorld, "flecs.core.World"},
        {EcsSystem, "flecs.system.System"},             {EcsPhase, "flecs.pipeline.Phase"},
        {EcsOnStart, "flecs.pipeline.OnStart"},         {EcsPreFrame, "flecs.pipeline.PreFrame"},
        {EcsOnLoad, "flecs.pipeline.OnLoad"},           {EcsPostLoad, "flecs.pipeline.PostLoad"},
        {EcsPreUpdate, "flecs.pipeline.PreUpdate"},     {EcsOnUpdate, "flecs.pipeline.OnUpdate"},
        {EcsOnValidate, "flecs.pipeline.OnValidate"},   {EcsPostUpdate, "flecs.pipeline.PostUpdate"},
        {EcsPreStore, "flecs.pipeline.PreStore"},       {EcsOnStore, "flecs.pipeline.OnStore"},
        {EcsPostFrame, "flecs.pipeline.PostFrame"},     {ecs_id(EcsRest), "flecs.rest.Rest"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(take(ecs_get_path(world, c.id)), c.path);
        EXPECT_EQ(ecs_lookup(world, c.path), c.id) << c.path;
        std::string url = c.path;
        for (char &ch : url)
            if (ch == '.') ch = '/';
        EXPECT_EQ(ecs_lookup_path_w_sep(world, 0, url.c_str(), "/", nullptr, false), c.id) << url;
    }
    const EcsComponent *c = static_cast<const EcsComponent *>(ecs_get_id(world, ecs_id(EcsRest), ecs_id(EcsComponent)));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->size, (ecs_size_t)sizeof(EcsRest));
    EXPECT_EQ(world.lookup("ChildOf"), EcsChildOf); // builtin names resolve without scope
}

TEST(Names, PathsLookupsAndIndexNames) {
    flecs::world world;
    flecs::entity parent = world.entity("Parent");
    flecs::entity child = world.entity("Parent::Child");
    EXPECT_EQ(child.parent(), parent);
    EXPECT_STREQ(child.name().c_str(), "Child");
    EXPECT_EQ(child.path(), "::Parent::Child");
    EXPECT_EQ(take(ecs_get_path_w_sep(world, 0, child, ".", nullptr)), "Parent.Child");
    EXPECT_EQ(world.lookup("Parent::Child"), child);
    EXPECT_EQ(ecs_lookup_path_w_sep(world, 0, "Parent/Child", "/", nullptr, false), child);
    EXPECT_EQ(world.entity("Parent::Child"), child); // an existing name is found, not made again

    flecs::entity unnamed = world.entity();
    std::string index = "#" + std::to_string((uint32_t)unnamed.id());
    EXPECT_EQ(take(ecs_get_path(world, unnamed)), index);
    EXPECT_EQ(ecs_lookup(world, index.c_str()), unnamed);
    EXPECT_EQ(ecs_lookup(world, std::to_string((uint32_t)unnamed.id()).c_str()), 0u); // digits alone name nothing
    EXPECT_EQ(ecs_lookup(world, "#999999"), 0u);

    ecs_entity_t made = ecs_new_from_path_w_sep(world, 0, "A/B/C", "/", nullptr);
    EXPECT_EQ(take(ecs_get_path(world, made)), "A.B.C");
    EXPECT_EQ(ecs_new_from_path_w_sep(world, 0, "A/B/C", "/", nullptr), made);

    // Renaming and reparenting keep the index right; the old path resolves no more.
    child.set_name("Renamed");
    EXPECT_EQ(world.lookup("Parent::Child"), flecs::entity());
    EXPECT_EQ(world.lookup("Parent::Renamed"), child);
    child.child_of(made);
    EXPECT_EQ(world.lookup("A::B::C::Renamed"), child);
    EXPECT_EQ(world.lookup("Parent::Renamed"), flecs::entity());
    child.remove(flecs::ChildOf, made);
    EXPECT_EQ(world.lookup("Renamed"), child);
    child.remove(ecs_pair(ecs_id(EcsIdentifier), EcsName));
    EXPECT_EQ(world.lookup("Renamed"), flecs::entity());

    // A name taken in a scope stays with its entity.
    flecs::entity other = world.entity();
    ecs_set_name(world, other, "Parent");
    EXPECT_EQ(world.lookup("Parent"), parent);
    EXPECT_EQ(ecs_get_name(world, other), nullptr);
}

// Type strings show the core's own entities bare and every other by its full path;
// C++ paths are rooted by "::" unless they start at an unnamed entity.
TEST(Names, TypeStringsAndPaths) {
    flecs::world world;
    flecs::entity parent = world.entity("Parent");
    flecs::entity child = world.entity("Parent::Child");
    flecs::entity unnamed = world.entity();
    std::string index = "#" + std::to_string((uint32_t)unnamed.id());
    struct IdCase {
        ecs_id_t id;
        std::string text;
    } ids[] = {
        {ecs_id(EcsComponent), "Component"},
        {ecs_pair(ecs_id(EcsIdentifier), EcsName), "(Identifier,Name)"},
        {ecs_pair(EcsChildOf, parent), "(ChildOf,Parent)"},
        {EcsOnUpdate, "flecs.pipeline.OnUpdate"},
        {ecs_pair(EcsDependsOn, EcsOnUpdate), "(DependsOn,flecs.pipeline.OnUpdate)"},
        {EcsSystem, "flecs.system.System"},
        {ecs_id(EcsRest), "flecs.rest.Rest"},
        {EcsFlecsCore, "flecs.core"},
        {child, "Parent.Child"},
        {unnamed, index},
    };
    for (const IdCase &c : ids) EXPECT_EQ(take(ecs_id_str(world, c.id)), c.text);
    flecs::entity e = world.entity("Parent::Typed").set<RegData>({1});
    EXPECT_EQ(e.type().str(), "RegData, (Identifier,Name), (ChildOf,Parent)");

    struct PathCase {
        flecs::entity e;
        std::string path;
    } paths[] = {
        {parent, "::Parent"},
        {child, "::Parent::Child"},
        {unnamed, index},
        {flecs::entity(world, ecs_id(EcsComponent)), "::flecs::core::Component"},
    };
    for (const PathCase &c : paths) EXPECT_EQ(c.e.path(), c.path.c_str());
}

TEST(Names, ChildOfIsExclusiveAndAcyclic) {
    flecs::world world;
    flecs::entity a = world.entity("A"), b = world.entity("B"), c = world.entity("A::C");
    c.child_of(b);
    EXPECT_EQ(c.parent(), b);
    EXPECT_FALSE(c.has(flecs::ChildOf, a));
    a.child_of(c); // A > ... no cycle: a is not below c
    EXPECT_EQ(a.parent(), c);
    b.child_of(a); // would make b > c > a > b
    EXPECT_FALSE(b.has(flecs::ChildOf, a));
    EXPECT_EQ(a.path(), "::B::C::A");
}

// Registration: explicit always makes a component; on first use only types with fields;
// an existing root entity of the type's name becomes the type.
TEST(Registration, TableOfCases) {
    flecs::world world;
    flecs::entity existing = world.entity("RegExisting");
    flecs::entity existing_data = world.entity("RegExistingData");
    struct Case {
        const char *name;
        ecs_entity_t id;
        bool component;
        ecs_size_t size;
        ecs_entity_t expect_id;
    };
    Case cases[] = {
        {"RegEmpty", world.entity().add<RegEmpty>().type().get(0), false, 0, 0},
        {"RegData", flecs::_::type_id<RegData>(world), true, (ecs_size_t)sizeof(RegData), 0},
        {"RegExisting", world.entity().add<RegExisting>().type().get(0), false, 0, existing.id()},
        {"RegExistingData", flecs::_::type_id<RegExistingData>(world), true, 8, existing_data.id()},
        {"RegExplicitLater", world.component<RegExplicitLater>().id(), true, 0, 0},
        {"regns.Inner", flecs::_::type_id<regns::Inner>(world), true, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(take(ecs_get_path(world, c.id)), c.name);
        const auto *comp = static_cast<const EcsComponent *>(ecs_get_id(world, c.id, ecs_id(EcsComponent)));
        EXPECT_EQ(comp != nullptr, c.component);
        if (comp) {
            EXPECT_EQ(comp->size, c.size);
        }
        if (c.expect_id) {
            EXPECT_EQ(c.id, c.expect_id);
        }
    }
    EXPECT_STREQ(ecs_get_symbol(world, flecs::_::type_id<RegData>(world)), "RegData");
    EXPECT_STREQ(ecs_get_symbol(world, flecs::_::type_id<regns::Inner>(world)), "regns::Inner");
    // Explicit registration after first use as a tag adds the record of size 0.
    flecs::entity tag = world.entity<RegEmpty>();
    EXPECT_FALSE(tag.has<flecs::Component>());
    world.component<RegEmpty>();
    EXPECT_EQ(tag.get<flecs::Component>()->size, 0);
}

TEST(Registration, TwoWorldsKeepTheirOwnIds) {
    flecs::world first;
    first.entity("Padding"); // shifts ids so the worlds disagree
    first.entity("RegData").add<RegEmpty>();
    flecs::world second;
    flecs::entity in_second = second.entity().set<RegData>({5});
    flecs::entity in_first = first.entity().set<RegData>({7});
    EXPECT_NE(flecs::_::type_id<RegData>(first), flecs::_::type_id<RegData>(second));
    EXPECT_EQ(in_first.get<RegData>()->v, 7);
    EXPECT_EQ(in_second.get<RegData>()->v, 5);
    EXPECT_EQ(first.lookup("RegData").id(), flecs::_::type_id<RegData>(first));
}

} // namespace
