// GET /query on a game-shaped world: traversal, how IsA matches, and the shapes of
// the reply the options ask for.

#include "rest_world_fixture.h"

namespace {

using namespace rest_test;

// The game-shaped world with P1 (MoveToMouse, Area) and its child P1.C1.
class RestQuery : public RestWorld {
protected:
    void SetUp() override {
        game.world.entity("P1").add<MoveToMouse>().set<Area>({});
        game.world.entity("P1::C1");
    }

    Json results(const std::string &expr) { return get("/query?expr=" + percentEncoded(expr)).at("results"); }
};

TEST_F(RestQuery, UpFollowsChildOfUnlessGivenARelationship) {
    struct Case {
        const char *expr;
        const char *results;
    };
    const Case cases[] = {
        {"MoveToMouse(up)", R"j([{"parent":"P1", "name":"C1", "fields":{"sources":["P1"]}}])j"},
        {"MoveToMouse(up ChildOf)", R"j([{"parent":"P1", "name":"C1", "fields":{"sources":["P1"]}}])j"},
        {"Area(self|up flecs.core.ChildOf)",
         R"j([{"name":"Camera", "fields":{"sources":[0], "values":[0]}},
              {"name":"$UNIT", "fields":{"sources":[0], "values":[0]}},
              {"name":"P1", "fields":{"sources":[0], "values":[0]}},
              {"parent":"P1", "name":"C1", "fields":{"sources":["P1"], "values":[0]}}])j"},
        // The unit owns its copies of the prefab's components: up does not reach the prefab.
        {"Sprite(up)", "[]"},
        {"Area, Area(up)", "[]"},
    };
    for (const Case &c : cases) EXPECT_EQ(results(c.expr), Json::parse(withIds(c.results))) << c.expr;
}

TEST_F(RestQuery, RefusedTraversalNamesTheTermAtFault) {
    struct Case {
        const char *expr;
        const char *error;
    };
    const Case cases[] = {
        {"Sprite(up IsA)", "IsA traversal not allowed for 'Sprite', add the (OnInstantiate, Inherit) trait\n"
                           "expr: Sprite(up IsA)\n > Sprite($this|up IsA)\n"},
        {"Area, Sprite(self|up flecs.core.IsA)",
         "IsA traversal not allowed for 'Sprite', add the (OnInstantiate, Inherit) trait\n"
         "expr: Area, Sprite(self|up flecs.core.IsA)\n > Sprite($this|self|up flecs.core.IsA)\n"},
        {"Area(up NotThere)",
         "unresolved traversal relationship 'NotThere'\nexpr: Area(up NotThere)\n > Area($this|up NotThere)\n"},
    };
    for (const Case &c : cases) {
        const Reply reply = call("GET", "/query?expr=" + percentEncoded(c.expr));
        EXPECT_EQ(reply.status, 400) << c.expr;
        EXPECT_EQ(parsed(reply), Json({{"error", c.error}})) << c.expr;
    }
}

TEST_F(RestQuery, IsAMatchesAnInstanceAsItsOwnBaseToo) {
    struct Case {
        const char *expr;
        const char *results;
    };
    const Case cases[] = {
        {"(flecs.core.IsA, $base)",
         R"j([{"name":"$UNIT", "vars":{"base":"$UNIT"}, "fields":{"ids":[["flecs.core.IsA","$UNIT"]]}},
              {"name":"$UNIT", "vars":{"base":"TestPrefab"}, "fields":{"ids":[["flecs.core.IsA","TestPrefab"]]}}])j"},
        {"(flecs.core.IsA, *)", R"j([{"name":"$UNIT", "fields":{"ids":[["flecs.core.IsA","$UNIT"]]}},
                                    {"name":"$UNIT", "fields":{"ids":[["flecs.core.IsA","TestPrefab"]]}}])j"},
        // The explorer's tree asks for the target as is, and sees the unit once.
        {"flecs.core.IsA($this, $base|self)",
         R"j([{"name":"$UNIT", "vars":{"base":"TestPrefab"}, "fields":{"ids":[["flecs.core.IsA","TestPrefab"]]}}])j"},
    };
    for (const Case &c : cases) EXPECT_EQ(results(c.expr), Json::parse(withIds(c.results))) << c.expr;
}

} // namespace
