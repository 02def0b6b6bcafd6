// The requests the library's web client (the explorer) sends, against a game-shaped
// world: its entity tree, its inspector, its query panel, its connection poll and its
// buttons, each as the explorer's page on its own origin sends them.

#include <set>

#include "rest_world_fixture.h"

namespace {

using namespace rest_test;

// This header line is the one the explorer's own page sends, so replies to it must carry that
// origin in allow-origin.
const std::string kOrigin = "Origin: https://www.flecs.dev\r\n";

// The tree's expression, ending in the scope whose children it lists.
std::string treeQuery(const std::string &scope, const std::string &search = "") {
    // There are ten optional [none] terms followed by the ChildOf scope term, so each result has
    // 11 is_set flags. Index 1 is Component, 5 Query, 6 Prefab, 8 has-children, 9 IsA and 10 the
    // scope. search is appended after the scope with its own leading comma.
    std::string expr =
        "[none] ?flecs.core.Module,[none] ?flecs.core.Component,[none] ?flecs.core.Relationship,"
        "[none] ?flecs.core.Trait,[none] ?flecs.core.Target,[none] ?flecs.core.Query,[none] ?flecs.core.Prefab,"
        "[none] ?flecs.core.Disabled,[none] ?flecs.core.ChildOf(_,$this),[none] ?flecs.core.IsA($this,$base|self),"
        "(flecs.core.ChildOf," +
        scope + ")" + search;
    return "/query?try=true&rows=true&limit=1000&doc=true&expr=" + percentEncoded(expr);
}

// Collects result names into a set, so a duplicate name would collapse into one.
std::set<std::string> names(const Json &reply) {
    std::set<std::string> out;
    for (const Json &result : reply.at("results")) out.insert(result.at("name").get<std::string>());
    return out;
}

// Returns the first result with that name, or null if there is none. The pointer points into
// reply, so it is valid only while reply lives.
const Json *resultNamed(const Json &reply, const std::string &name) {
    for (const Json &result : reply.at("results")) {
        if (result.at("name") == name) return &result;
    }
    return nullptr;
}

TEST_F(RestWorld, EntityTreeListsTheRootWithTheFieldsTheTreeReads) {
    const Json reply = get(treeQuery("#0"));
    const std::set<std::string> components = {"MoveToMouse", "MapGrid", "Area",      "Sprite",    "Animation",
                                              "Movement",    "MoveTo",  "MoveQueue", "TickTimer", "NutrientChanger"};
    const std::set<std::string> systems = {"Pre-tick", "Move",    "ChangeNutrients", "Nutrient Spread", "Post-Tick",
                                           "Animate",  "PreDraw", "DrawMap",         "DrawSprites",     "PostDraw"};
    std::set<std::string> expected = {"flecs", "TestPrefab", "NutrientTimer", "FrameTimer",
                                      "Map",   "Camera",     "CameraQuery",   game.unitName()};
    expected.insert(components.begin(), components.end());
    expected.insert(systems.begin(), systems.end());
    EXPECT_EQ(names(reply), expected);
    // 8 named roots, 10 components and 10 systems make 28. Matching this count to the set's size
    // shows no result is listed twice.
    EXPECT_EQ(reply.at("results").size(), 28u);

    const Json *flecsRoot = resultNamed(reply, "flecs");
    ASSERT_NE(flecsRoot, nullptr);
    // flecs has children, so flag 8 is set with the ChildOf pair and a "*" source. It has no IsA,
    // so its base is "*", and the scope flag 10 is set for every result.
    EXPECT_EQ(*flecsRoot, Json::parse(R"j({"name":"flecs",
      "doc":{"label":"flecs", "brief":"Flecs root module", "link":"https://github.com/SanderMertens/flecs"},
      "vars":{"base":"*"},
      "fields":{"is_set":[true, false, false, false, false, false, false, false, true, false, true],
                "ids":[0, 0, 0, 0, 0, 0, 0, 0, ["flecs.core.ChildOf","flecs"], 0, 0],
                "sources":[0, 0, 0, 0, 0, 0, 0, 0, "*", 0, 0]}})j"));
    const Json *unit = resultNamed(reply, game.unitName());
    ASSERT_NE(unit, nullptr);
    // The unit has no children. Its IsA flag 9 names TestPrefab, which also becomes its base
    // variable.
    EXPECT_EQ(*unit, Json::parse(withIds(R"j({"name":"$UNIT", "doc":{"label":"$UNIT"}, "vars":{"base":"TestPrefab"},
      "fields":{"is_set":[false, false, false, false, false, false, false, false, false, true, true],
                "ids":[0, 0, 0, 0, 0, 0, 0, 0, 0, ["flecs.core.IsA","TestPrefab"], 0],
                "sources":[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}})j")));

    // Which flag each kind of root entity raises.
    for (const Json &result : reply.at("results")) {
        const std::string name = result.at("name");
        const Json &isSet = result.at("fields").at("is_set");
        ASSERT_EQ(isSet.size(), 11u) << name;
        // Only the ten game components raise flag 1, Component.
        EXPECT_EQ(isSet[1], components.count(name) == 1) << name;
        // Flag 5, Query, is raised by every system as well as by CameraQuery.
        EXPECT_EQ(isSet[5], systems.count(name) == 1 || name == "CameraQuery") << name;
        EXPECT_EQ(isSet[6], name == "TestPrefab") << name;
        EXPECT_EQ(result.at("vars").at("base"), name == game.unitName() ? "TestPrefab" : "*") << name;
    }
}

TEST_F(RestWorld, EntityTreeExpandsScopesAndSearchesNames) {
    // Expanding the flecs scope lists its seven modules and nothing else.
    EXPECT_EQ(names(get(treeQuery("flecs"))),
              (std::set<std::string>{"core", "system", "pipeline", "rest", "doc", "meta", "script"}));
    // "~=" matches on part of the name, and "==" on the whole name, as the next two checks show.
    EXPECT_EQ(names(get(treeQuery("#0", ",$this ~= \"Nutr\""))),
              (std::set<std::string>{"NutrientTimer", "NutrientChanger", "Nutrient Spread", "ChangeNutrients"}));
    EXPECT_EQ(names(get(treeQuery("#0", ",$this == \"" + game.unitName() + "\""))),
              (std::set<std::string>{game.unitName()}));
    EXPECT_EQ(names(get(treeQuery("#0", ",$this == \"Map\""))), (std::set<std::string>{"Map"}));
}

TEST_F(RestWorld, ConnectionPollAnswersWithTheWorldEntity) {
    // The poll names World by its full path, and the only component it reports is the brief
    // description, with its value.
    const Reply reply = call("GET", "/entity/flecs/core/World?values=true&label=true", kOrigin);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("access-control-allow-origin"), "https://www.flecs.dev");
    EXPECT_EQ(parsed(reply), Json::parse(R"j({"parent":"flecs.core", "name":"World",
      "components":{"(flecs.doc.Description,flecs.doc.Brief)":{"value":"Entity associated with world"}}})j"));
}

TEST_F(RestWorld, InspectorGetsTypeInfoInheritanceMatchesAndRefs) {
    const std::string inspect =
        "?try=true&values=true&entity_id=true&full_paths=true&type_info=true&private=true&inherited=true"
        "&matches=false&alerts=false";
    // Components without listed members show 0 in type_info and null as their value.
    EXPECT_EQ(get("/entity/Map" + inspect), Json::parse(withIds(R"j({"name":"Map", "id":$MAPID,
      "type_info":{"MapGrid":0, "Sprite":0}, "components":{"MapGrid":null, "Sprite":null}})j")));
    // The id is that of MapGrid's component entity, found through the C++ type.
    const std::string mapGridId = std::to_string(game.index(game.world.entity<MapGrid>()));
    EXPECT_EQ(get("/entity/MapGrid" + inspect), Json::parse(R"j({"name":"MapGrid", "id":)j" + mapGridId + R"j(,
      "type_info":{"flecs.core.Component":{"size":["int"], "alignment":["int"]},
                   "(flecs.core.Identifier,flecs.core.Symbol)":0},
      "components":{"flecs.core.Component":{"size":40, "alignment":8},
                    "(flecs.core.Identifier,flecs.core.Symbol)":null}})j"));
    // The unit is addressed by #index. The components it gets from TestPrefab are also listed
    // under "inherited", keyed by the prefab.
    EXPECT_EQ(get("/entity/%23" + std::to_string(game.index(game.unit)) + inspect), Json::parse(withIds(R"j({
      "name":"$UNIT", "id":$UNITID, "tags":["MoveToMouse"], "pairs":{"flecs.core.IsA":"TestPrefab"},
      "inherited":{"TestPrefab":{"type_info":{"Area":0, "Sprite":0, "Animation":0, "Movement":0, "MoveTo":0,
                                              "MoveQueue":0}}},
      "type_info":{"Area":0, "Sprite":0, "Animation":0, "Movement":0, "MoveTo":0, "MoveQueue":0,
                   "NutrientChanger":0},
      "components":{"Area":null, "Sprite":null, "Animation":null, "Movement":null, "MoveTo":null,
                    "MoveQueue":null, "NutrientChanger":null}})j")));

    const Json matched = get("/entity/Map?try=true&values=false&matches=true");
    // Map is matched by Nutrient Spread and DrawMap only, in this order.
    EXPECT_EQ(matched.at("matches"), Json::parse(R"j(["Nutrient Spread", "DrawMap"])j"));
    EXPECT_EQ(get("/entity/Camera?matches=true").at("matches"), Json::parse(R"j(["CameraQuery"])j"));
    // refs=* groups, by relationship, the entities that point at this one. TestPrefab is pointed
    // at by the unit through IsA, while Map has none.
    EXPECT_EQ(get("/entity/TestPrefab?refs=*").at("refs"), Json({{"IsA", {game.unitName()}}}));
    EXPECT_EQ(get("/entity/Map?refs=*").at("refs"), Json::object());
}

TEST_F(RestWorld, QueryPanelGetsQueryAndFieldInfo) {
    const Json reply = get("/query?try=true&rows=true&full_paths=true&query_info=true&field_info=true&query_plan=true"
                           "&query_profile=true&expr=Sprite");
    EXPECT_EQ(reply.at("field_info"), Json::parse(R"j([{"id":"Sprite", "type":"Sprite", "symbol":"Sprite"}])j"));
    EXPECT_EQ(reply.at("query_info").at("vars"), Json::parse(R"j(["this"])j"));
    ASSERT_EQ(reply.at("query_info").at("terms").size(), 1u);
    EXPECT_EQ(reply.at("results"), Json::parse(withIds(R"j([{"name":"Map", "fields":{"values":[0]}},
                                                          {"name":"$UNIT", "fields":{"values":[0]}}])j")));

    // An expression still being typed is an error in the body, not a failed request.
    const Reply typing = call("GET", "/query?try=true&expr=Nutr", kOrigin);
    EXPECT_EQ(typing.status, 200);
    EXPECT_FALSE(typing.closed);
    EXPECT_EQ(parsed(typing),
              Json::parse(R"j({"error":"unresolved identifier 'Nutr'\nexpr: Nutr\n > Nutr($this)\n"})j"));
}

TEST_F(RestWorld, ButtonsWorkAfterTheirPreflights) {
    // Sends the preflight the browser would send, then the request itself with the same origin.
    // Both must be allowed, and the change itself answers with an empty body.
    const auto press = [&](const std::string &method, const std::string &target) {
        const Reply preflight = call("OPTIONS", target, kOrigin + "Access-Control-Request-Method: " + method + "\r\n");
        EXPECT_EQ(preflight.status, 200) << target;
        EXPECT_EQ(preflight.header("access-control-allow-origin"), "https://www.flecs.dev") << target;
        EXPECT_EQ(preflight.header("access-control-allow-methods"), "GET, PUT, DELETE, OPTIONS") << target;
        const Reply reply = call(method, target, kOrigin);
        EXPECT_EQ(reply.status, 200) << method << " " << target << ": " << reply.body;
        EXPECT_EQ(reply.body, "") << target;
        EXPECT_EQ(reply.header("access-control-allow-origin"), "https://www.flecs.dev") << target;
    };

    press("PUT", "/toggle/Map?enable=false");
    EXPECT_TRUE(game.map.has(flecs::Disabled));
    game.seen.clear();
    game.frame();
    // After disabling, the frame runs DrawMap with no entity, since Map is its only match.
    EXPECT_TRUE(game.seen["DrawMap"].empty()); // disabled entities are skipped
    press("PUT", "/toggle/Map?enable=true");
    EXPECT_FALSE(game.map.has(flecs::Disabled));

    press("PUT", "/component/Map?component=MoveToMouse");
    EXPECT_TRUE(game.map.has<MoveToMouse>());
    press("DELETE", "/component/Map?component=MoveToMouse");
    EXPECT_FALSE(game.map.has<MoveToMouse>());

    // The timer entity is deleted while its systems remain, and the next frame must still run.
    press("DELETE", "/entity/NutrientTimer");
    EXPECT_FALSE(game.nutrientTimer.is_alive());
    game.frame(); // the systems that read it go on without it
}

} // namespace
