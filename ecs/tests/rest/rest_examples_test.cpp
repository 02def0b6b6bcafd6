// The example requests of the REST interface against a game-shaped world, compared as
// JSON values with the replies the interface is specified by.

#include "rest_world_fixture.h"

namespace {

using namespace rest_test;

// One GET example: a target, its expected status and its expected body. withIds replaces the $
// placeholders in both the target and the body with this world's ids.
struct Example {
    const char *target;
    int status;
    const char *body; // JSON, with $UNIT, $UNITID, $MAPID, $CAMERAID for this world's ids
};

// "/entity/%23$UNITID" looks the unit up by number through an encoded '#'. The same digits without
// '#' are taken as a name and get 404. Queries with entity_ids or entity_id=true add "id" fields,
// and a "?" term adds "is_set".
const Example readExamples[] = {
    {"/entity/Map", 200, R"j({"name":"Map", "components":{"MapGrid":null, "Sprite":null}})j"},
    {"/entity/TestPrefab", 200,
     R"j({"name":"TestPrefab", "tags":["flecs.core.Prefab"], "components":{"Area":null, "Sprite":null,
         "Animation":null, "Movement":null, "MoveTo":null, "MoveQueue":null}})j"},
    {"/entity/FrameTimer", 200,
     R"j({"name":"FrameTimer", "tags":["FrameTimer"], "components":{"TickTimer":null,
         "(flecs.core.Identifier,flecs.core.Symbol)":null}})j"},
    {"/entity/Camera", 200,
     R"j({"name":"Camera", "tags":["Camera"], "components":{"Area":null,
         "(flecs.core.Identifier,flecs.core.Symbol)":null}})j"},
    {"/entity/NutrientTimer", 200, R"j({"name":"NutrientTimer", "components":{"TickTimer":null}})j"},
    {"/entity/Move", 200,
     R"j({"name":"Move", "tags":["flecs.core.Query", "flecs.system.System", "flecs.pipeline.OnUpdate"],
         "pairs":{"flecs.core.DependsOn":"flecs.pipeline.OnUpdate"},
         "components":{"(flecs.core.Poly,flecs.core.Query)":null, "(flecs.core.Poly,flecs.system.System)":null}})j"},
    {"/entity/Nutrient%20Spread", 200,
     R"j({"name":"Nutrient Spread", "tags":["flecs.core.Query", "flecs.system.System", "flecs.pipeline.OnUpdate"],
         "pairs":{"flecs.core.DependsOn":"flecs.pipeline.OnUpdate"},
         "components":{"(flecs.core.Poly,flecs.core.Query)":null, "(flecs.core.Poly,flecs.system.System)":null}})j"},
    {"/entity/CameraQuery", 200,
     R"j({"name":"CameraQuery", "tags":["flecs.core.Query"], "components":{"(flecs.core.Poly,flecs.core.Query)":null}})j"},
    {"/entity/MapGrid", 200,
     R"j({"name":"MapGrid", "components":{"flecs.core.Component":{"size":40, "alignment":8},
         "(flecs.core.Identifier,flecs.core.Symbol)":null}})j"},
    {"/entity/%23$UNITID", 200,
     R"j({"name":"$UNIT", "tags":["MoveToMouse"], "pairs":{"flecs.core.IsA":"TestPrefab"},
         "components":{"Area":null, "Sprite":null, "Animation":null, "Movement":null, "MoveTo":null,
         "MoveQueue":null, "NutrientChanger":null}})j"},
    {"/entity/$UNITID", 404, R"j({"error":"entity '$UNITID' not found"})j"},
    {"/entity/NotThere", 404, R"j({"error":"entity 'NotThere' not found"})j"},
    {"/entity/Map?entity_id=true", 200,
     R"j({"name":"Map", "id":$MAPID, "components":{"MapGrid":null, "Sprite":null}})j"},
    {"/query?expr=Area", 200,
     R"j({"results":[{"name":"Camera", "fields":{"values":[0]}}, {"name":"$UNIT", "fields":{"values":[0]}}]})j"},
    {"/query?expr=MoveToMouse,MoveQueue", 200, R"j({"results":[{"name":"$UNIT", "fields":{"values":[0, 0]}}]})j"},
    {"/query?name=CameraQuery", 200, R"j({"results":[{"name":"Camera", "fields":{}}]})j"},
    {"/query?name=NotThere", 404, R"j({"error":"unresolved identifier 'NotThere'"})j"},
    {"/query?name=Map", 400, R"j({"error":"resolved identifier 'Map' is not a query"})j"},
    {"/query?name=Move", 200, R"j({"results":[{"name":"$UNIT", "fields":{"values":[0, 0, 0, 0]}}]})j"},
    {"/query?expr=Sprite,%3FArea", 200,
     R"j({"results":[{"name":"Map", "fields":{"is_set":[true, false], "values":[0, 0]}},
                    {"name":"$UNIT", "fields":{"is_set":[true, true], "values":[0, 0]}}]})j"},
    {"/query?expr=NotAComponent", 400,
     R"j({"error":"unresolved identifier 'NotAComponent'\nexpr: NotAComponent\n > NotAComponent($this)\n"})j"},
    {"/query?expr=Area&entity_ids=true", 200,
     R"j({"results":[{"name":"Camera", "id":$CAMERAID, "fields":{"values":[0]}},
                    {"name":"$UNIT", "id":$UNITID, "fields":{"values":[0]}}]})j"},
    // The original answers this one with a bare text body under a JSON content type.
    {"/query", 400, R"j({"error":"Missing parameter 'expr'"})j"},
};

// The reason phrase is checked to be "OK" for every example, including the 404 and 400 ones, and
// the content type is checked to be JSON for each.
TEST_F(RestWorld, ExampleReadsAnswerAsTheExamples) {
    for (const Example &example : readExamples) {
        // Targets need withIds too, because the #-id example carries a placeholder in its path.
        const std::string target = withIds(example.target);
        const Reply reply = call("GET", target);
        EXPECT_EQ(reply.status, example.status) << target << ": " << reply.body;
        EXPECT_EQ(reply.reason, "OK") << target;
        EXPECT_EQ(reply.header("content-type"), "application/json") << target;
        // Bodies are compared as parsed JSON values, so key order and whitespace do not matter.
        EXPECT_EQ(parsed(reply), Json::parse(withIds(example.body))) << target << ": " << reply.body;
    }
}

TEST_F(RestWorld, ExampleChangesAnswerAsTheExamplesAndChangeTheWorld) {
    Reply reply = call("PUT", "/entity/Foo");
    ASSERT_EQ(reply.status, 200) << reply.body;
    const flecs::entity foo = game.world.lookup("Foo");
    ASSERT_TRUE(foo.is_alive());
    // PUT answers with the entity's index as a JSON string, not a number.
    EXPECT_EQ(parsed(reply), Json({{"id", std::to_string(game.index(foo))}}));
    // A second PUT finds the same entity.
    EXPECT_EQ(parsed(call("PUT", "/entity/Foo")), Json({{"id", std::to_string(game.index(foo))}}));

    // Each path segment becomes one level under ChildOf, so this creates Parent and then Child
    // inside it. lookup reaches Child with the "::" separator.
    reply = call("PUT", "/entity/Parent/Child");
    ASSERT_EQ(reply.status, 200);
    const flecs::entity child = game.world.lookup("Parent::Child");
    ASSERT_TRUE(child.is_alive());
    EXPECT_EQ(parsed(reply), Json({{"id", std::to_string(game.index(child))}}));
    // The expected reply has a parent and a name but no components section, since the new child
    // has none.
    EXPECT_EQ(get("/entity/Parent/Child?entity_id=true"),
              Json::parse(R"j({"parent":"Parent", "name":"Child", "id":)j" + std::to_string(game.index(child)) + "}"));

    // Deleting the parent also removes its child, and the reply body is empty.
    reply = call("DELETE", "/entity/Parent");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    EXPECT_FALSE(child.is_alive());
    EXPECT_FALSE(game.world.lookup("Parent").is_alive());

    // PUT on /component with a tag such as Camera adds it and answers with an empty body.
    reply = call("PUT", "/component/Map?component=Camera");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    EXPECT_TRUE(game.map.has<Camera>());
}

TEST_F(RestWorld, OptionsAndUnknownRoutesAnswerAsTheExamples) {
    // No Origin header is sent, yet the preflight still carries the private-network, methods and
    // max-age headers.
    Reply reply = call("OPTIONS", "/entity/Map");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("access-control-allow-private-network"), "true");
    EXPECT_EQ(reply.header("access-control-allow-methods"), "GET, PUT, DELETE, OPTIONS");
    EXPECT_EQ(reply.header("access-control-max-age"), "600");
    EXPECT_EQ(reply.body, "");

    // "/entityX" gets 404, so a route must match whole rather than as a prefix of a longer path
    // segment.
    for (const char *target : {"/unknown", "/", "/entityX", "/scripts/x", "/tables", "/commands"}) {
        reply = call("GET", target);
        EXPECT_EQ(reply.status, 404) << target;
        EXPECT_EQ(reply.reason, "Resource not found") << target;
        EXPECT_EQ(reply.body, "") << target;
    }
    // A route asked with a method it does not take is no resource either.
    for (const auto &[method, target] :
         {std::pair{"PUT", "/query?expr=Area"}, {"DELETE", "/world"}, {"GET", "/toggle/Map?enable=true"}}) {
        // A known route with a method it does not take gets 404, while an unknown method such as
        // PATCH gets 405.
        reply = call(method, target);
        EXPECT_EQ(reply.status, 404) << method << " " << target;
        EXPECT_EQ(reply.reason, "Resource not found") << method << " " << target;
    }
}

} // namespace
