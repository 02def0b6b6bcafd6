// GET /query on a game-shaped world: traversal, how IsA matches, and the shapes of
// the reply the options ask for.

#include "rest_world_fixture.h"

namespace {

using namespace rest_test;

// The game-shaped world with P1 (MoveToMouse, Area) and its child P1.C1, and a tag
// that instances would share with their bases.
class RestQuery : public RestWorld {
protected:
    // P1 has MoveToMouse and a default Area, and its child C1 has neither. Shared carries
    // (OnInstantiate, Inherit), so IsA traversal is allowed for it, as the query_info test
    // expects.
    void SetUp() override {
        game.world.entity("P1").add<MoveToMouse>().set<Area>({});
        game.world.entity("P1::C1");
        game.world.entity("Shared").add(flecs::OnInstantiate, flecs::Inherit);
    }

    // The expression is percent-encoded so that characters such as '|', ',' and '$' survive the
    // URL. Options go in raw, so they must begin with '&'.
    Json results(const std::string &expr, const std::string &options = "") {
        return get("/query?expr=" + percentEncoded(expr) + options).at("results");
    }
    // The reply's top-level member `name` for `expr`, without results.
    Json info(const std::string &name, const std::string &expr) {
        // results=false leaves out the results, and `name`=true asks for that member, which is
        // returned alone.
        return get("/query?results=false&" + name + "=true&expr=" + percentEncoded(expr)).at(name);
    }
};

TEST_F(RestQuery, UpFollowsChildOfUnlessGivenARelationship) {
    struct Case {
        const char *expr;
        const char *results;
    };
    // Plain up follows ChildOf: C1 matches through its parent, with source "P1", while self
    // matches show source 0. "Area, Area(up)" is empty because P1 owns Area but has no parent with
    // it, and C1 has no Area of its own.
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
    // withIds puts the unit's name and index in for $UNIT before the expected JSON is parsed.
    for (const Case &c : cases) EXPECT_EQ(results(c.expr), Json::parse(withIds(c.results))) << c.expr;
}

TEST_F(RestQuery, RefusedTraversalNamesTheTermAtFault) {
    struct Case {
        const char *expr;
        const char *error;
    };
    // Each error gives the message, then the expression, then the term as parsed with $this filled
    // in.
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
    // Without a bound, the unit matches twice: once with itself as base and once with TestPrefab.
    // "$base|self" keeps only the TestPrefab row.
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

TEST_F(RestQuery, OptionsAndExpressionFormsShapeTheResults) {
    struct Case {
        std::string expr;
        std::string options;
        const char *results;
    };
    // limit=0 lists all three Area holders, so zero sets no limit, and offset=2 skips Camera and
    // the unit to leave P1. A trailing comma is accepted, and an empty or blank expression matches
    // nothing.
    const Case cases[] = {
        {"Area", "&limit=0",
         R"j([{"name":"Camera", "fields":{"values":[0]}}, {"name":"$UNIT", "fields":{"values":[0]}},
              {"name":"P1", "fields":{"values":[0]}}])j"},
        {"Area", "&limit=0&offset=2", R"j([{"name":"P1", "fields":{"values":[0]}}])j"},
        {"Area,", "", R"j([{"name":"Camera", "fields":{"values":[0]}}, {"name":"$UNIT", "fields":{"values":[0]}},
                           {"name":"P1", "fields":{"values":[0]}}])j"},
        {"", "", "[]"},
        {" ", "&query_info=true", "[]"},
        // A negated term has its entry among the flags of what is set.
        {"Sprite, !MoveToMouse, ?Area", "", R"j([{"name":"Map", "fields":{"is_set":[true, false, false],
                                                                           "values":[0, 0, 0]}}])j"},
        // The whole composition in place of the fields, values as asked for.
        {"MoveToMouse", "&table=true", R"j([
            {"name":"$UNIT", "tags":["MoveToMouse"], "pairs":{"flecs.core.IsA":"TestPrefab"},
             "components":{"Area":null, "Sprite":null, "Animation":null, "Movement":null, "MoveTo":null,
                           "MoveQueue":null, "NutrientChanger":null}},
            {"name":"P1", "tags":["MoveToMouse"], "components":{"Area":null}}])j"},
        {"flecs.core.Component, $this == \"MapGrid\"", "&table=true",
         R"j([{"name":"MapGrid", "components":{"flecs.core.Component":{"size":40, "alignment":8},
                                               "(flecs.core.Identifier,flecs.core.Symbol)":null}}])j"},
        {"flecs.core.Component, $this == \"MapGrid\"", "&table=true&values=false&full_paths=false",
         R"j([{"name":"MapGrid", "components":{"Component":null, "(Identifier,Symbol)":null}}])j"},
        {"(flecs.core.ChildOf, P1), ?(flecs.core.IsA, $base)", "&table=true",
         R"j([{"parent":"P1", "name":"C1", "vars":{"base":"*"}}])j"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(results(c.expr, c.options), Json::parse(withIds(c.results))) << c.expr << c.options;
    }
}

TEST_F(RestQuery, QueryInfoShowsEachTermsTraversalAndInheritance) {
    // There are four terms: Sprite, an optional Area reached up ChildOf, the inheritable tag
    // Shared, and a negated ChildOf pair with a variable target.
    const Json terms =
        info("query_info", "Sprite, ?Area(self|up ChildOf), Shared, !(flecs.core.ChildOf, $parent)").at("terms");
    ASSERT_EQ(terms.size(), 4u);
    EXPECT_EQ(terms[0], Json::parse(R"j({"inout":"default", "has_value":true, "oper":"and", "src":{"var":"this"},
                                         "first":{"entity":"Sprite", "symbol":"Sprite"}, "flags":["self"]})j"));
    // The builtin relationships are compared by path alone.
    Json upArea = terms[1];
    // Only the traversal's entity path is compared; the rest of trav is erased before the whole
    // term is compared.
    EXPECT_EQ(upArea.at("trav").at("entity"), "flecs.core.ChildOf");
    upArea.erase("trav");
    EXPECT_EQ(upArea, Json::parse(R"j({"inout":"default", "has_value":true, "oper":"optional", "src":{"var":"this"},
                                       "first":{"entity":"Area", "symbol":"Area"}, "flags":["self", "up"]})j"));
    // Shared is a tag, so it has no value. Its Inherit trait gives it can_inherit, IsA traversal
    // and self|up flags, though the expression writes no traversal.
    Json shared = terms[2];
    EXPECT_EQ(shared.at("trav").at("entity"), "flecs.core.IsA");
    shared.erase("trav");
    EXPECT_EQ(shared, Json::parse(R"j({"inout":"default", "has_value":false, "can_inherit":true, "oper":"and",
                                       "src":{"var":"this"}, "first":{"entity":"Shared"}, "flags":["self", "up"]})j"));
    // A negated term keeps only self: it has no traversal and cannot inherit.
    EXPECT_EQ(terms[3].at("oper"), "not");
    EXPECT_EQ(terms[3].at("first").at("entity"), "flecs.core.ChildOf");
    EXPECT_EQ(terms[3].at("second"), Json::parse(R"j({"var":"parent"})j"));
    EXPECT_EQ(terms[3].at("flags"), Json::parse(R"j(["self"])j"));
    EXPECT_FALSE(terms[3].contains("trav"));
    EXPECT_FALSE(terms[3].contains("can_inherit"));
}

TEST_F(RestQuery, FieldAndTypeInfoDescribeEachField) {
    // The pair with a variable target is reported as (ChildOf,*) and marked exclusive, and the
    // negated tag carries no type.
    EXPECT_EQ(info("field_info", "Sprite, ?Area, !MoveToMouse, (flecs.core.ChildOf, $parent)"), Json::parse(R"j([
        {"id":"Sprite", "type":"Sprite", "symbol":"Sprite"},
        {"id":"Area", "type":"Area", "symbol":"Area", "optional":true},
        {"id":"MoveToMouse", "not":true},
        {"id":"(flecs.core.ChildOf,*)", "exclusive":true}])j"));
    // type_info keys each distinct type once. Sprite shows as 0, the repeated ?Sprite adds
    // nothing, and the tag MoveToMouse has no entry.
    EXPECT_EQ(info("type_info", "Sprite, flecs.core.Component, MoveToMouse, ?Sprite"), Json::parse(R"j({
        "Sprite":0, "flecs.core.Component":{"size":["int"], "alignment":["int"]}})j"));
}

} // namespace
