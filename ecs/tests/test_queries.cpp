// The query engine through the C interface: terms by name, wildcards, variables,
// fixed sources, traversal, Not/Optional, name filters, caching and matching.
#include <flecs.h>
#include "addon_api.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game_shaped_world.h"

struct QPos {
    float x, y;
};
struct QVel {
    float x, y;
};
struct QTag {};
// Tint is the component the Traversal fixture marks (OnInstantiate, Inherit) and sets on the
// prefab, so an instance reads the prefab's value instead of owning a copy.
struct Tint { // shared through IsA
    int rgb;
};

namespace {

// The fixture holds five named entities. A and B hold QPos and match plain QPos queries. P (a
// prefab) and D (disabled) hold QPos but are left out unless a term names Prefab or Disabled. C
// holds only QTag.
struct Queries : ::testing::Test {
    flecs::world world;
    flecs::entity a, b, c, prefab, disabled;

    void SetUp() override {
        // A passes through the table with only QPos before moving on to QPos+QVel, so that table
        // exists first. B later lands in it, which is why B comes before A in unordered results.
        a = world.entity("A").set<QPos>({1, 2}).set<QVel>({3, 4});
        b = world.entity("B").set<QPos>({5, 6});
        c = world.entity("C").add<QTag>();
        prefab = world.entity("P").add(flecs::Prefab).set<QPos>({0, 0});
        disabled = world.entity("D").set<QPos>({9, 9}).disable();
    }

    // Each term is copied in order, so term i becomes field i; the zeroed descriptor ends the list
    // after the last one. The result is null when ecs_query_init rejects the terms, and the caller
    // must ecs_query_fini a non-null query.
    ecs_query_t *make(std::vector<ecs_term_t> terms, ecs_query_cache_kind_t kind = EcsQueryCacheDefault) {
        ecs_query_desc_t desc{};
        for (size_t i = 0; i < terms.size(); i++) desc.terms[i] = terms[i];
        desc.cache_kind = kind;
        return ecs_query_init(world, &desc);
    }

    // The entity names of every result, and each result's count.
    std::vector<std::string> names(ecs_query_t *q) {
        std::vector<std::string> out;
        ecs_iter_t it = ecs_query_iter(world, q);
        while (ecs_query_next(&it)) {
            for (int32_t i = 0; i < it.count; i++) {
                const char *n = ecs_get_name(world, it.entities[i]);
                // Unnamed entities show as "?" so the vector still has one entry per entity.
                out.push_back(n ? n : "?");
            }
            // A result with no $this entities (only fixed-source terms) still leaves a "-" mark,
            // so empty results are counted too.
            if (!it.count) out.push_back("-");
        }
        return out;
    }
};

// The source stays 0, which flecs reads as the default $this source.
ecs_term_t term(ecs_id_t id, int16_t oper = EcsAnd) {
    ecs_term_t t{};
    t.id = id;
    t.oper = oper;
    return t;
}

// These are names, not ids: they are looked up when the query is built. A null src means $this,
// "$x" is a variable and "_" is any entity. The strings must stay alive until make returns.
ecs_term_t named(const char *first, const char *src = nullptr, const char *second = nullptr) {
    ecs_term_t t{};
    t.first.name = first;
    t.src.name = src;
    t.second.name = second;
    return t;
}

TEST_F(Queries, SkipsPrefabsAndDisabledUnlessNamed) {
    ecs_id_t pos = flecs::_::type_id<QPos>(world);
    // Both the uncached and the cached query must give the same answer.
    for (auto kind : {EcsQueryCacheNone, EcsQueryCacheAuto}) {
        ecs_query_t *q = make({term(pos)}, kind);
        EXPECT_EQ(names(q), (std::vector<std::string>{"B", "A"})); // tables in order of creation
        ecs_query_fini(q);
        // Naming Prefab and Disabled, even as Optional terms, lifts the default exclusion. Only
        // membership is compared, because the order then depends on more tables.
        q = make({term(pos), term(EcsPrefab, EcsOptional), term(EcsDisabled, EcsOptional)}, kind);
        std::vector<std::string> all = names(q);
        EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), (std::set<std::string>{"A", "B", "P", "D"}));
        ecs_query_fini(q);
    }
}

TEST_F(Queries, FieldsOptionalAndNot) {
    ecs_id_t pos = flecs::_::type_id<QPos>(world), vel = flecs::_::type_id<QVel>(world);
    ecs_query_t *q = make({term(pos), term(vel, EcsOptional)});
    int results = 0;
    ecs_iter_t it = ecs_query_iter(world, q);
    while (ecs_query_next(&it)) {
        results++;
        // A and B sit in different tables, so each result holds exactly one entity.
        ASSERT_EQ(it.count, 1);
        auto *p = ecs_field(&it, QPos, 0);
        EXPECT_TRUE(ecs_field_is_set(&it, 0));
        EXPECT_EQ(ecs_field_id(&it, 0), pos);
        EXPECT_EQ(ecs_field_size(&it, 0), sizeof(QPos));
        if (it.entities[0] == a) {
            EXPECT_FLOAT_EQ(p->x, 1);
            ASSERT_TRUE(ecs_field_is_set(&it, 1));
            EXPECT_FLOAT_EQ(ecs_field(&it, QVel, 1)->y, 4);
        } else {
            EXPECT_FLOAT_EQ(p->x, 5);
            EXPECT_FALSE(ecs_field_is_set(&it, 1));
            // An Optional field that did not match is reported unset, and its data pointer is
            // null.
            EXPECT_EQ(ecs_field(&it, QVel, 1), nullptr);
        }
    }
    EXPECT_EQ(results, 2);
    ecs_query_fini(q);

    // Not drops A, because it holds QVel; C never matched, since it has no QPos.
    q = make({term(pos), term(vel, EcsNot)});
    EXPECT_EQ(names(q), (std::vector<std::string>{"B"}));
    ecs_query_fini(q);
}

TEST_F(Queries, NamesResolveOrReportTheUnresolved) {
    // A full dotted path resolves just like a bare name. Of the QPos holders, only P is a prefab.
    ecs_query_t *q = make({named("QPos"), named("flecs.core.Prefab")});
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(names(q), (std::vector<std::string>{"P"}));
    ecs_query_fini(q);
    // An unknown name fails the whole build, and the reason is left for ecs_query_error.
    EXPECT_EQ(make({named("NotAThing")}), nullptr);
    EXPECT_STREQ(ecs_query_error(world), "unresolved identifier 'NotAThing'");
}

TEST_F(Queries, WildcardPairsGiveOneResultPerMatch) {
    flecs::entity likes = world.entity("Likes");
    a.add(likes, b).add(likes, c);
    // A holds two Likes pairs, so a wildcard gives two results for the same entity. Each result's
    // field id carries the concrete target, in the order the pairs were added.
    ecs_query_t *q = make({term(ecs_pair(likes, EcsWildcard))});
    std::vector<ecs_id_t> ids;
    ecs_iter_t it = ecs_query_iter(world, q);
    while (ecs_query_next(&it)) ids.push_back(ecs_field_id(&it, 0));
    EXPECT_EQ(ids, (std::vector<ecs_id_t>{ecs_pair(likes, b), ecs_pair(likes, c)}));
    ecs_query_fini(q);

    // Any matches an entity once, however many pairs it has.
    q = make({term(ecs_pair(likes, EcsAny))}); // `_` matches once
    EXPECT_EQ(names(q), (std::vector<std::string>{"A"}));
    ecs_query_fini(q);
}

TEST_F(Queries, VariablesAndFixedSources) {
    flecs::entity likes = world.entity("Likes");
    a.add(likes, b);
    // Likes($this, $who), QPos($who)
    ecs_term_t t0 = named("Likes", nullptr, "$who");
    ecs_term_t t1 = named("QPos", "$who");
    ecs_query_t *q = make({t0, t1});
    ASSERT_NE(q, nullptr) << ecs_query_error(world);
    // Variable index 0 is $this, so a user variable must come after it.
    int32_t who = ecs_query_find_var(q, "who");
    ASSERT_GT(who, 0);
    ecs_iter_t it = ecs_query_iter(world, q);
    ASSERT_TRUE(ecs_query_next(&it));
    EXPECT_EQ(it.entities[0], a);
    EXPECT_EQ(ecs_iter_get_var(&it, who), b);
    // Field 1 is read from the entity bound to $who, here B, which gives x == 5 from B's QPos.
    EXPECT_EQ(ecs_field_src(&it, 1), b);
    EXPECT_FLOAT_EQ(ecs_field(&it, QPos, 1)->x, 5);
    EXPECT_FALSE(ecs_query_next(&it));
    ecs_query_fini(q);

    // A term on a fixed entity: QPos(B) with QTag on $this
    ecs_query_t *fixed = make({named("QTag"), named("QPos", "B")});
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(names(fixed), (std::vector<std::string>{"C"}));
    ecs_query_fini(fixed);
}

TEST_F(Queries, ExplorerTreeTerms) {
    world.entity("A::Child");
    // ?ChildOf(_, $this) tells which have children; (ChildOf, #0) keeps the root.
    ecs_term_t has_children = named("ChildOf", "_", "$this");
    has_children.oper = EcsOptional;
    has_children.inout = EcsInOutNone;
    ecs_term_t isa = named("IsA", nullptr, "$base");
    isa.oper = EcsOptional;
    // (ChildOf, #0) matches only entities with no parent, so A::Child would be dropped even if it
    // had QPos.
    ecs_term_t root{};
    root.first.id = EcsChildOf;
    root.second.id = EcsIsEntity; // #0
    ecs_query_t *q = make({named("QPos"), has_children, isa, root});
    ASSERT_NE(q, nullptr) << ecs_query_error(world);
    int32_t base = ecs_query_find_var(q, "base");
    std::vector<std::string> with_children;
    ecs_iter_t it = ecs_query_iter(world, q);
    while (ecs_query_next(&it)) {
        ASSERT_EQ(it.count, 1);
        EXPECT_TRUE(ecs_field_is_set(&it, 3));
        // No matched entity has an IsA pair, because prefab P is excluded, so $base stays unbound
        // as 0.
        EXPECT_EQ(ecs_iter_get_var(&it, base), 0u);
        if (ecs_field_is_set(&it, 1)) {
            with_children.push_back(ecs_get_name(world, it.entities[0]));
            // With a "_" source the field reports the wildcard, not the actual child, but its id
            // still names the parent pair (ChildOf, A).
            EXPECT_EQ(ecs_field_src(&it, 1), EcsWildcard);
            EXPECT_EQ(ecs_field_id(&it, 1), ecs_pair(EcsChildOf, a));
        }
    }
    EXPECT_EQ(with_children, (std::vector<std::string>{"A"}));
    ecs_query_fini(q);
}

TEST_F(Queries, NameFilters) {
    ecs_term_t match{};
    match.first.id = EcsPredMatch;
    match.second.name = "B";
    // EcsIsName makes the second a literal string compared against $this names, not a name to look
    // up.
    match.second.id = EcsIsName;
    ecs_query_t *q = make({named("QPos"), match});
    ASSERT_NE(q, nullptr) << ecs_query_error(world);
    EXPECT_EQ(names(q), (std::vector<std::string>{"B"}));
    ecs_query_fini(q);

    // Cast to 32 bits, the id keeps only its low half, e.g. id 0x100000200 gives "#512". The
    // string must outlive make.
    std::string id = "#" + std::to_string((uint32_t)a.id());
    ecs_term_t eq{};
    eq.first.id = EcsPredEq;
    eq.second.name = id.c_str();
    eq.second.id = EcsIsName;
    q = make({named("QPos"), eq});
    EXPECT_EQ(names(q), (std::vector<std::string>{"A"}));
    ecs_query_fini(q);
}

TEST_F(Queries, UpTraversalFindsInheritedValues) {
    flecs::entity shared = world.entity("Shared");
    // The trait is added before Base gets QVel, so Inst shares Base's value rather than copying
    // it.
    world.entity<QVel>().add(flecs::OnInstantiate, flecs::Inherit);
    flecs::entity base = world.entity("Base").add(flecs::Prefab).set<QVel>({7, 7});
    flecs::entity inst = world.entity("Inst").is_a(base).add<QTag>();
    EXPECT_FALSE(inst.owns<QVel>()); // inheritable: shared, not copied
    EXPECT_FLOAT_EQ(inst.get<QVel>()->x, 7);
    (void)shared;
    ecs_query_t *q = make({named("QTag"), named("QVel")});
    ecs_iter_t it = ecs_query_iter(world, q);
    ASSERT_TRUE(ecs_query_next(&it));
    EXPECT_EQ(it.entities[0], inst);
    // The plain QVel term finds the value through IsA on Base, so the field's source is Base, not
    // $this. Base itself is skipped as a prefab, and A lacks QTag.
    EXPECT_EQ(ecs_field_src(&it, 1), base);
    EXPECT_FALSE(ecs_field_is_self(&it, 1));
    EXPECT_FALSE(ecs_query_next(&it));
    ecs_query_fini(q);
}

TEST_F(Queries, CachedQueriesFollowNewAndRetiredTables) {
    ecs_id_t pos = flecs::_::type_id<QPos>(world);
    ecs_query_t *q = make({term(pos)}, EcsQueryCacheAuto);
    // This counts entities: A and B, with P and D excluded.
    EXPECT_EQ(ecs_query_count(q), 2);
    // E lands in the new table QPos+QTag, and the cached query picks it up: count 3.
    flecs::entity d = world.entity("E").set<QPos>({0, 0}).add<QTag>(); // a new table
    EXPECT_EQ(ecs_query_count(q), 3);
    world.entity<QTag>().destruct(); // retires every table with QTag
    EXPECT_TRUE(d.has<QPos>());
    // E loses QTag but keeps QPos, moving back into a table still in the cache, so the count stays
    // 3.
    EXPECT_EQ(ecs_query_count(q), 3);
    ecs_query_fini(q);
}

TEST_F(Queries, HasTellsWhetherAnEntityMatches) {
    ecs_id_t pos = flecs::_::type_id<QPos>(world);
    ecs_query_t *q = make({term(pos)});
    ecs_iter_t it;
    EXPECT_TRUE(ecs_query_has(q, a, &it));
    // The iterator is finished only after a true result, as the test does.
    ecs_iter_fini(&it);
    EXPECT_FALSE(ecs_query_has(q, c, &it));
    EXPECT_FALSE(ecs_query_has(q, prefab, &it)); // prefabs never match
    ecs_query_fini(q);
}

TEST_F(Queries, NamedQueryLivesWithItsEntity) {
    {
        // A named query is stored on an entity, so the C++ handle leaving scope does not end it.
        auto q = world.query_builder<const QTag>("TagQuery").build();
        EXPECT_EQ(q.count(), 1);
    }
    flecs::entity e = world.lookup("TagQuery");
    ASSERT_TRUE(e.is_alive());
    EXPECT_TRUE(e.has(flecs::Query));
    const ecs_query_t *q = ecs_query_get(world, e);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->flags & EcsQueryIsCached);
    EXPECT_EQ(ecs_query_count(q), 1);
    e.destruct();
    // Destructing the entity ends the query. An entity that never held a query, such as A, also
    // gives null.
    EXPECT_EQ(ecs_query_get(world, e), nullptr);
    EXPECT_EQ(ecs_query_get(world, a), nullptr);
}

// The game-shaped world with P1 (MoveToMouse, Area) and its child P1.C1, and a
// component the prefab shares with its instance.
struct Traversal : ::testing::Test, ecs_test::GameShapedWorld {
    // The base world is built before this body runs. P1 and C1 are created in between, by their
    // member initializers, before Tint gets its trait.
    Traversal() : GameShapedWorld({.mapSide = 4, .systems = false}) {
        world.component<Tint>().add(flecs::OnInstantiate, flecs::Inherit);
        prefab.set<Tint>({0x336699});
    }
    flecs::entity p1 = world.entity("P1").add<MoveToMouse>().set<Area>({});
    flecs::entity c1 = world.entity("P1::C1");

    std::string path(ecs_entity_t e) {
        // Paths start at the root and use "." as separator, e.g. "P1.C1". The text is allocated,
        // so it is freed after copying.
        char *text = ecs_get_path_w_sep(world, 0, e, ".", nullptr);
        std::string out = text;
        ecs_os_free(text);
        return out;
    }
    // Each matched entity, followed by "<- source" for a field found elsewhere; sorted.
    std::vector<std::string> results(ecs_query_t *q) {
        std::vector<std::string> out;
        ecs_iter_t it = ecs_query_iter(world, q);
        while (ecs_query_next(&it)) {
            for (int32_t i = 0; i < it.count; i++) {
                std::string result = path(it.entities[i]);
                for (int8_t f = 0; f < it.field_count; f++)
                    if (ecs_field_src(&it, f)) result += " <- " + path(ecs_field_src(&it, f));
                out.push_back(result);
            }
        }
        // Sorting keeps the expectations independent of table order.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// src.id carries only traversal flags (Self, Up), leaving the source $this. With trav 0, Up
// follows ChildOf: the cases show MoveToMouse(up) equal to (up ChildOf), and Tint(up) finding
// nothing.
ecs_term_t traversing(ecs_id_t id, ecs_entity_t flags, ecs_entity_t trav = 0) {
    ecs_term_t t{};
    t.id = id;
    t.src.id = flags;
    t.trav = trav;
    return t;
}

TEST_F(Traversal, UpFollowsChildOfUnlessGivenARelationship) {
    const ecs_id_t moveToMouse = flecs::_::type_id<MoveToMouse>(world), area = flecs::_::type_id<Area>(world),
                   sprite = flecs::_::type_id<Sprite>(world), tint = flecs::_::type_id<Tint>(world);
    // The unit's path is expected as "#" followed by its id.
    const std::string unitPath = "#" + std::to_string((uint32_t)unit.id());
    struct Case {
        const char *query;
        std::vector<ecs_term_t> terms;
        std::vector<std::string> results;
    };
    const Case cases[] = {
        {"MoveToMouse(up)", {traversing(moveToMouse, EcsUp)}, {"P1.C1 <- P1"}},
        {"MoveToMouse(up ChildOf)", {traversing(moveToMouse, EcsUp, EcsChildOf)}, {"P1.C1 <- P1"}},
        {"Area(self|up ChildOf)",
         {traversing(area, EcsSelf | EcsUp, EcsChildOf)},
         {unitPath, "Camera", "P1", "P1.C1 <- P1"}},
        // The unit owns its copy of the prefab's Sprite and Area; up does not reach the prefab.
        {"Sprite(up)", {traversing(sprite, EcsUp)}, {}},
        {"Area, Area(up)", {term(area), traversing(area, EcsUp)}, {}},
        // A shared component is found on the base, by default or when asked.
        {"Tint", {term(tint)}, {unitPath + " <- TestPrefab"}},
        {"Tint(up IsA)", {traversing(tint, EcsUp, EcsIsA)}, {unitPath + " <- TestPrefab"}},
        {"Tint(up)", {traversing(tint, EcsUp)}, {}},
    };
    for (const Case &c : cases) {
        ecs_query_desc_t desc{};
        // Terms are copied in order; the rest of the zeroed array ends the list.
        std::copy(c.terms.begin(), c.terms.end(), desc.terms);
        ecs_query_t *q = ecs_query_init(world, &desc);
        ASSERT_NE(q, nullptr) << c.query << ": " << ecs_query_error(world);
        EXPECT_EQ(results(q), c.results) << c.query;
        ecs_query_fini(q);
    }
}

TEST_F(Traversal, IsATraversalNeedsTheInheritTrait) {
    const ecs_id_t sprite = flecs::_::type_id<Sprite>(world);
    // Sprite lacks the Inherit trait, so IsA traversal is rejected whether or not Self is
    // included.
    for (ecs_entity_t flags : {EcsUp, EcsSelf | EcsUp}) {
        ecs_query_desc_t desc{};
        desc.terms[0] = traversing(sprite, flags, EcsIsA);
        EXPECT_EQ(ecs_query_init(world, &desc), nullptr);
        EXPECT_STREQ(ecs_query_error(world),
                     "IsA traversal not allowed for 'Sprite', add the (OnInstantiate, Inherit) trait");
    }
}

TEST_F(Traversal, IsAMatchesAnInstanceAsItsOwnBaseToo) {
    const std::string unitPath = path(unit);
    ecs_term_t var = named("IsA", nullptr, "$base");
    ecs_term_t asIs = var;
    // Setting Self on the second stops the instance from matching itself as its own base.
    asIs.second.id = EcsSelf;
    struct Case {
        const char *query;
        ecs_term_t term;
        std::vector<std::string> results;
    };
    const Case cases[] = {
        {"(IsA, $base)", var, {unitPath + " IsA " + unitPath, unitPath + " IsA TestPrefab"}},
        {"(IsA, *)",
         term(ecs_pair(EcsIsA, EcsWildcard)),
         {unitPath + " IsA " + unitPath, unitPath + " IsA TestPrefab"}},
        {"(IsA, $base|self)", asIs, {unitPath + " IsA TestPrefab"}},
    };
    for (const Case &c : cases) {
        ecs_query_desc_t desc{};
        desc.terms[0] = c.term;
        ecs_query_t *q = ecs_query_init(world, &desc);
        ASSERT_NE(q, nullptr) << c.query << ": " << ecs_query_error(world);
        const int32_t base = ecs_query_find_var(q, "base");
        std::vector<std::string> found;
        ecs_iter_t it = ecs_query_iter(world, q);
        while (ecs_query_next(&it)) {
            ASSERT_EQ(it.count, 1) << c.query;
            // The base is read from the pair in field 0, because the wildcard case has no variable
            // to read.
            const ecs_entity_t target = ecs_pair_second(world, ecs_field_id(&it, 0));
            found.push_back(path(it.entities[0]) + " IsA " + path(target));
            // Only the variable cases have "base"; for the wildcard case the lookup gives a
            // negative index.
            if (base >= 0) {
                EXPECT_EQ(ecs_iter_get_var(&it, base), target) << c.query;
            }
        }
        EXPECT_EQ(found, c.results) << c.query;
        ecs_query_fini(q);
    }
}

} // namespace
