// The routes' errors and options on a game-shaped world: every error status, the
// options of entity and query replies, component values, and the query language.

#include <set>

#include "addon_api.h"
#include "rest_world_fixture.h"

namespace {

using namespace rest_test;

// What a bad request must leave as it was.
struct Snapshot {
    // The alive entity count, then the type strings of Map, the unit and MapGrid.
    std::int32_t alive;
    std::string mapType, unitType, gridType;
    // The defaulted comparison checks all four members, and the printer lets a failing check show
    // both snapshots.
    bool operator==(const Snapshot &) const = default;
    friend std::ostream &operator<<(std::ostream &out, const Snapshot &s) {
        return out << s.alive << " alive; Map " << s.mapType << "; unit " << s.unitType << "; MapGrid " << s.gridType;
    }
};

Snapshot snapshot(const GameShapedWorld &game) {
    // Each type is rendered to text and copied into the snapshot's strings, so later changes to
    // the world cannot alter it.
    return {ecs_get_entities(game.world).alive_count, game.map.type().str().c_str(), game.unit.type().str().c_str(),
            game.world.entity<MapGrid>().type().str().c_str()};
}

// One request that must fail, with its status and its exact error body.
struct Failure {
    const char *method;
    const char *target;
    int status;
    const char *error; // $UNIT, $UNITID as in the fixture
};

// Shared by the two tests below: the first checks status, message and that nothing changed, and
// the second repeats each request with try=true. Targets carry $UNITID where the unit's index
// belongs, and "%23" encodes '#'.
const Failure failures[] = {
    {"GET", "/entity/", 404, "entity '' not found"},
    {"GET", "/entity/Map/", 404, "entity 'Map/' not found"},
    {"GET", "/entity/flecs.core.World", 404, "entity 'flecs.core.World' not found"},
    {"PUT", "/entity/%23999999", 400, "invalid entity path '#999999'"},
    {"PUT", "/entity/A//B", 400, "invalid entity path 'A//B'"},
    {"PUT", "/entity/", 400, "invalid entity path ''"},
    {"DELETE", "/entity/NotThere", 404, "entity 'NotThere' not found"},
    {"GET", "/component/Map", 400, "Missing parameter 'component'"},
    {"GET", "/component/NotThere?component=Sprite", 404, "entity 'NotThere' not found"},
    {"GET", "/component/Map?component=Nope", 400, "unresolved component 'Nope'"},
    {"PUT", "/component/Map?component=*", 400, "unresolved component '*'"},
    {"PUT", "/component/Map?component=(flecs.core.IsA,Nope)", 400, "unresolved component '(flecs.core.IsA,Nope)'"},
    {"PUT", "/component/Map?component=(flecs.core.IsA)", 400, "unresolved component '(flecs.core.IsA)'"},
    {"DELETE", "/component/Map?component=%230", 400, "unresolved component '#0'"},
    {"DELETE", "/component/Map?component=*", 400, "unresolved component '*'"},
    {"DELETE", "/component/Map?component=(Nope,*)", 400, "unresolved component '(Nope,*)'"},
    {"DELETE", "/component/Map?component=flecs.core.Wildcard", 400, "unresolved component 'flecs.core.Wildcard'"},
    {"GET", "/component/Map?component=Area", 404, "entity 'Map' has no component 'Area'"},
    // Tags, size-0 components and tag pairs have no value to read or set.
    {"GET", "/component/Camera?component=Camera", 400, "component 'Camera' is not a type"},
    {"GET", "/component/MoveToMouse?component=MoveToMouse", 400, "component 'MoveToMouse' is not a type"},
    {"GET", "/component/%23$UNITID?component=(flecs.core.IsA,TestPrefab)", 400,
     "component '(flecs.core.IsA,TestPrefab)' is not a type"},
    {"PUT", "/component/Map?component=MoveToMouse&value=%7B%7D", 400, "component 'MoveToMouse' is not a type"},
    {"PUT", "/component/Map?component=Sprite&value=%7B%7D", 400, "invalid value for component 'Sprite'"},
    {"PUT", "/component/Map?component=Camera&value=1", 400, "component 'Camera' is not a type"},
    {"PUT", "/component/Map?component=flecs.core.Component&value=%7B%22size%22:3,%22alignment%22:2%7D", 400,
     "invalid value for component 'flecs.core.Component'"},
    {"PUT", "/component/Map?component=flecs.core.Component&value=%7B%22size%22:8,%22other%22:8%7D", 400,
     "invalid value for component 'flecs.core.Component'"},
    {"PUT", "/component/Map?component=flecs.core.Component&value=%7B%22size%22:%7B%7D%7D", 400,
     "invalid value for component 'flecs.core.Component'"},
    {"PUT", "/component/Map?component=flecs.core.Component&value=%7B%22size%22:8", 400,
     "invalid value for component 'flecs.core.Component'"},
    // A registered type's size is fixed.
    {"PUT", "/component/MapGrid?component=flecs.core.Component&value=%7B%22size%22:8,%22alignment%22:8%7D", 400,
     "invalid value for component 'flecs.core.Component'"},
    // The world refuses an IsA cycle and stripping a type in use of its record.
    {"PUT", "/component/TestPrefab?component=(flecs.core.IsA,%23$UNITID)", 400,
     "cannot add '(flecs.core.IsA,$UNIT)' to entity 'TestPrefab'"},
    {"DELETE", "/component/MapGrid?component=flecs.core.Component", 400,
     "cannot remove 'flecs.core.Component' from entity 'MapGrid'"},
    // Toggling a component never disables the whole entity.
    {"PUT", "/toggle/Map?component=Nope", 400, "unresolved component 'Nope'"},
    {"PUT", "/toggle/Map?enable=false&component=Sprite", 400, "cannot toggle component 'Sprite'"},
    {"PUT", "/toggle/Map?enable=false&component=(flecs.core.ChildOf,flecs)", 400,
     "cannot toggle component '(flecs.core.ChildOf,flecs)'"},
    {"PUT", "/toggle/NotThere?enable=true", 404, "entity 'NotThere' not found"},
    {"GET", "/query?expr=Area&limit=abc", 400, "invalid value for parameter 'limit'"},
    {"GET", "/query?expr=Area&offset=-1", 400, "invalid value for parameter 'offset'"},
    {"GET", "/query?name=", 404, "unresolved identifier ''"},
    {"GET", "/query?expr=Area,Nope(%23$UNITID)", 400,
     "unresolved identifier 'Nope'\nexpr: Area,Nope(#$UNITID)\n > Nope(#$UNITID)\n"},
    {"GET", "/query?expr=Area(%23999999)", 400,
     "unresolved identifier '#999999'\nexpr: Area(#999999)\n > Area(#999999)\n"},
    {"GET", "/query?expr=Area,(Sprite", 400, "expected ',' at column 13\nexpr: Area,(Sprite\n                  ^\n"},
    {"GET", "/query?expr=[sometimes]Area", 400,
     "unknown access modifier 'sometimes' at column 2\nexpr: [sometimes]Area\n       ^\n"},
    {"GET", "/query?expr=Area(Map)%20~=", 400,
     "expected ',' or the end of the expression at column 11\nexpr: Area(Map) ~=\n                ^\n"},
    {"GET", "/stats/world", 404, "bad request (unsupported category)"},
    {"GET", "/stats", 404, "bad request (unsupported category)"},
};

// The snapshot is compared after every request, so a failing request that changed the world is
// caught at that request.
TEST_F(RestWorld, EachErrorHasItsStatusAndMessageAndChangesNothing) {
    const Snapshot before = snapshot(game);
    for (const Failure &failure : failures) {
        // withIds fills in $UNIT and $UNITID in both the target and the expected message.
        const std::string target = withIds(failure.target);
        const Reply reply = call(failure.method, target);
        EXPECT_EQ(reply.status, failure.status) << failure.method << " " << target << ": " << reply.body;
        EXPECT_EQ(parsed(reply), Json({{"error", withIds(failure.error)}})) << failure.method << " " << target;
        EXPECT_EQ(snapshot(game), before) << failure.method << " " << target;
    }
}

TEST_F(RestWorld, TryTurnsErrorsIntoAnswers) {
    for (const Failure &failure : failures) {
        const std::string target = withIds(failure.target);
        if (target.starts_with("/stats")) continue; // no route there to try
        // try=true is joined with '?' or '&' depending on whether the target already has a query
        // string. "/entity/" becomes "/entity/?try=true", and "/query?name=" becomes
        // "/query?name=&try=true".
        const std::string withTry = target + (target.find('?') == std::string::npos ? "?" : "&") + "try=true";
        const Reply reply = call(failure.method, withTry);
        // With try the status is 200, but the body carries the same error.
        EXPECT_EQ(reply.status, 200) << withTry;
        EXPECT_EQ(parsed(reply), Json({{"error", withIds(failure.error)}})) << withTry;
    }
}

TEST_F(RestWorld, BadInputClosesTheConnectionAnAbsentEntityDoesNot) {
    // A parse or resolution error must close the connection after its reply.
    EXPECT_TRUE(callAndWatchClose("GET", "/component/Map?component=Nope").closed);
    EXPECT_TRUE(callAndWatchClose("GET", "/query?expr=Area,(").closed);
    // Here roundTrip gets 200 ms in place of 0, and a 404 for a missing entity must leave the
    // connection open.
    const Reply missing = game.serve(
        [&] { return roundTrip(game.port, request("GET", "/entity/NotThere"), std::chrono::milliseconds(200)); });
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.closed);
}

TEST_F(RestWorld, EntityOptionsShowWhatTheyName) {
    // Hidden names and parents, shown with builtin=true.
    EXPECT_EQ(get("/entity/flecs/core/World?builtin=true"), Json::parse(R"j({"parent":"flecs.core", "name":"World",
      "pairs":{"flecs.core.ChildOf":"flecs.core"}, "components":{"(flecs.core.Identifier,flecs.core.Name)":null,
      "(flecs.doc.Description,flecs.doc.Brief)":{"value":"Entity associated with world"}}})j"));
    // Bare names, and no values.
    EXPECT_EQ(get("/entity/MapGrid?full_paths=false&values=false"),
              Json::parse(R"j({"name":"MapGrid", "components":{"Component":null, "(Identifier,Symbol)":null}})j"));
    EXPECT_EQ(get("/entity/Move?full_paths=false").at("pairs"), Json::parse(R"j({"DependsOn":"OnUpdate"})j"));
    // A boolean counts only when exactly "true"; values is on unless given otherwise.
    EXPECT_EQ(get("/entity/Map?entity_id=1"), get("/entity/Map"));
    // values=yes switches values off, so the Component record shows null instead of its size and
    // alignment.
    EXPECT_EQ(get("/entity/MapGrid?values=yes").at("components").at("flecs.core.Component"), nullptr);
    // Options without anything to show add nothing (but matches and refs, when asked).
    EXPECT_EQ(get("/entity/Map?inherited=true"), get("/entity/Map"));
    // For NutrientTimer, matches lists Pre-tick and then Post-Tick, since the comparison is
    // against an ordered array.
    EXPECT_EQ(get("/entity/NutrientTimer?matches=true").at("matches"), Json::parse(R"j(["Pre-tick", "Post-Tick"])j"));

    // Several targets of one relationship make an array.
    ASSERT_EQ(call("PUT", "/component/Map?component=(flecs.core.DependsOn,Camera)").status, 200);
    ASSERT_EQ(call("PUT", "/component/Map?component=(flecs.core.DependsOn,FrameTimer)").status, 200);
    const Json targets = get("/entity/Map").at("pairs").at("flecs.core.DependsOn");
    EXPECT_EQ(std::set<std::string>(targets.begin(), targets.end()), (std::set<std::string>{"Camera", "FrameTimer"}));

    // A base shares what the instance does not own.
    ASSERT_EQ(call("PUT", "/component/TestPrefab?component=Camera").status, 200);
    ASSERT_EQ(call("DELETE", "/component/%23" + std::to_string(game.index(game.unit)) + "?component=MoveQueue").status,
              200);
    EXPECT_EQ(get("/entity/%23" + std::to_string(game.index(game.unit)) + "?inherited=true").at("inherited"),
              Json::parse(R"j({"TestPrefab":{"tags":["Camera"], "components":{"MoveQueue":null}}})j"));
}

// Each case uses a new entity with the same three pairs. (TestPrefab,*) drops both TestPrefab
// pairs and leaves (DependsOn,Camera). (*,Camera) drops (TestPrefab,Camera) and (DependsOn,Camera)
// and leaves (TestPrefab,FrameTimer).
TEST_F(RestWorld, DeletingAPairPatternRemovesEveryMatchingPair) {
    struct Case {
        const char *entity;
        const char *pattern;
        const char *pairsLeft;
    } cases[] = {
        {"Foo", "(TestPrefab,*)", R"j({"flecs.core.DependsOn":"Camera"})j"},
        {"Bar", "(*,Camera)", R"j({"TestPrefab":"FrameTimer"})j"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        const std::string entity = c.entity;
        ASSERT_EQ(call("PUT", "/entity/" + entity).status, 200);
        for (const char *pair : {"(TestPrefab,Camera)", "(TestPrefab,FrameTimer)", "(flecs.core.DependsOn,Camera)"}) {
            ASSERT_EQ(call("PUT", "/component/" + entity + "?component=" + pair).status, 200) << pair;
        }
        const Reply reply = call("DELETE", "/component/" + entity + "?component=" + c.pattern);
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(get("/entity/" + entity).at("pairs"), Json::parse(c.pairsLeft));
    }
}

TEST_F(RestWorld, ComponentValuesAreReadAndSetForTheComponentRecordOnly) {
    // MapGrid's Component record is read as its size and alignment.
    EXPECT_EQ(get("/component/MapGrid?component=flecs.core.Component"), Json::parse(R"j({"size":40, "alignment":8})j"));
    // Map owns Sprite, yet reading it gives 200 with an empty body: only the Component record's
    // value is serialised.
    Reply reply = call("GET", "/component/Map?component=Sprite");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    // A tag has no value; a component neither owned nor inherited is missing.
    EXPECT_EQ(call("GET", "/component/FrameTimer?component=FrameTimer").status, 400);
    EXPECT_EQ(call("GET", "/component/%23" + std::to_string(game.index(game.unit)) + "?component=TickTimer").status,
              404);

    // A new entity made a component of eight bytes, then used as one.
    ASSERT_EQ(call("PUT", "/entity/Blob").status, 200);
    // Setting the Component record on Blob to an 8-byte, 4-aligned type makes Blob a component, as
    // its type info confirms.
    reply = call("PUT", "/component/Blob?component=flecs.core.Component&value=" +
                            percentEncoded(R"j({"size":8,"alignment":4})j"));
    ASSERT_EQ(reply.status, 200) << reply.body;
    const flecs::entity blob = game.world.lookup("Blob");
    const ecs_type_info_t *info = ecs_get_type_info(game.world, blob.id());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size, 8);
    // Once added to Map, Blob has storage that ecs_get_mut_id can return.
    ASSERT_EQ(call("PUT", "/component/Map?component=Blob").status, 200);
    EXPECT_NE(ecs_get_mut_id(game.world, game.map.id(), blob.id()), nullptr);
    // Blob's value shows as null, like Map's other components.
    EXPECT_EQ(get("/entity/Map").at("components"), Json::parse(R"j({"MapGrid":null, "Sprite":null, "Blob":null})j"));
    // A frame runs with the new component in Map's table.
    game.frame();
}

TEST_F(RestWorld, QueryOptionsShapeTheResults) {
    // Area matches Camera and then the unit. offset=1 leaves the unit, limit=1 leaves Camera, and
    // offset=5 goes past the end.
    EXPECT_EQ(get("/query?expr=Area&offset=1"),
              Json::parse(withIds(R"j({"results":[{"name":"$UNIT", "fields":{"values":[0]}}]})j")));
    EXPECT_EQ(get("/query?expr=Area&limit=1"),
              Json::parse(R"j({"results":[{"name":"Camera", "fields":{"values":[0]}}]})j"));
    EXPECT_EQ(get("/query?expr=Area&offset=5"), Json::parse(R"j({"results":[]})j"));
    // values=false empties the fields, fields=false drops them, results=false leaves an empty
    // object, and doc=true adds each label.
    EXPECT_EQ(get("/query?expr=Area&values=false"), Json::parse(withIds(R"j({"results":[{"name":"Camera", "fields":{}},
                                                                                        {"name":"$UNIT", "fields":{}}]})j")));
    EXPECT_EQ(get("/query?expr=Area&fields=false"),
              Json::parse(withIds(R"j({"results":[{"name":"Camera"}, {"name":"$UNIT"}]})j")));
    EXPECT_EQ(get("/query?expr=Area&results=false"), Json::object());
    EXPECT_EQ(get("/query?expr=Area&doc=true&full_paths=false").at("results").at(0),
              Json::parse(R"j({"name":"Camera", "doc":{"label":"Camera"}, "fields":{"values":[0]}})j"));
}

TEST_F(RestWorld, QueryLanguageFormsSelectWhatTheySay) {
    // Tile, a child of Map, gives the ChildOf and up cases an entity to find.
    ASSERT_EQ(call("PUT", "/entity/Map/Tile").status, 200);
    const std::string unit = game.unitName();
    // FrameTimer's index lets a term name its source as "#<index>".
    const std::string frameTimer = std::to_string(game.index(game.frameTimer));
    struct Case {
        std::string expr;
        const char *results;
    };
    // is_set holds one flag per term, false for a negated one. A fixed source is reported by name
    // and $this as 0, and a query whose only term has a fixed source gives a row with no name.
    // "!Map" drops Map, whose name contains Map.
    const Case cases[] = {
        {"MoveToMouse, !NutrientChanger", R"j([])j"},
        {"Area, !MoveToMouse", R"j([{"name":"Camera", "fields":{"is_set":[true, false], "values":[0, 0]}}])j"},
        {"[none] Area, [in] Camera", R"j([{"name":"Camera", "fields":{}}])j"},
        {"(flecs.core.IsA, TestPrefab)", R"j([{"name":"$UNIT", "fields":{}}])j"},
        {"(flecs.core.IsA, $base)",
         R"j([{"name":"$UNIT", "vars":{"base":"$UNIT"}, "fields":{"ids":[["flecs.core.IsA","$UNIT"]]}},
              {"name":"$UNIT", "vars":{"base":"TestPrefab"}, "fields":{"ids":[["flecs.core.IsA","TestPrefab"]]}}])j"},
        {"(flecs.core.ChildOf, Map)", R"j([{"parent":"Map", "name":"Tile", "fields":{}}])j"},
        {"(flecs.core.ChildOf, *), !(flecs.core.ChildOf, flecs), !(flecs.core.ChildOf, flecs.core), "
         "!(flecs.core.ChildOf, flecs.system), !(flecs.core.ChildOf, flecs.pipeline), !(flecs.core.ChildOf, flecs.rest), "
         "!(flecs.core.ChildOf, flecs.doc), !(flecs.core.ChildOf, flecs.meta), !(flecs.core.ChildOf, flecs.script)",
         R"j([{"parent":"Map", "name":"Tile",
               "fields":{"is_set":[true, false, false, false, false, false, false, false, false],
                         "ids":[["flecs.core.ChildOf","Map"], 0, 0, 0, 0, 0, 0, 0, 0]}}])j"},
        {"Sprite(up(flecs.core.ChildOf))",
         R"j([{"parent":"Map", "name":"Tile", "fields":{"sources":["Map"], "values":[0]}}])j"},
        {"(flecs.core.ChildOf, Map), TickTimer(#" + frameTimer + ")",
         R"j([{"parent":"Map", "name":"Tile", "fields":{"sources":[0, "FrameTimer"], "values":[0, 0]}}])j"},
        {"flecs.core.ChildOf($this, Map), FrameTimer(FrameTimer)",
         R"j([{"parent":"Map", "name":"Tile", "fields":{"sources":[0, "FrameTimer"]}}])j"},
        {"TickTimer, $this ~= \"Frame\"", R"j([{"name":"FrameTimer", "fields":{"values":[0, 0]}}])j"},
        {"TickTimer, $this == \"NutrientTimer\"", R"j([{"name":"NutrientTimer", "fields":{"values":[0, 0]}}])j"},
        {"MapGrid, $this ~= \"!Map\"", R"j([])j"},
        {"flecs.core.Component, $this == \"MapGrid\"",
         R"j([{"name":"MapGrid", "fields":{"values":[{"size":40, "alignment":8}, 0]}}])j"},
        {"Camera(Camera)", R"j([{"fields":{"sources":["Camera"]}}])j"},
        {"Camera(#0)", R"j([{"fields":{"sources":[0]}}])j"},
    };
    for (const Case &c : cases) {
        const Json reply = get("/query?expr=" + percentEncoded(c.expr));
        // substitute puts the unit's name in for $UNIT before parsing.
        EXPECT_EQ(reply.at("results"), Json::parse(substitute(c.results, {{"UNIT", unit}}))) << c.expr;
    }
}

TEST_F(RestWorld, ExpressionsWorkThroughTheQueryDescriptionToo) {
    // The same parser runs for an expression set directly on a query description, outside REST.
    ecs_query_desc_t desc{};
    desc.expr = "Area, ?Sprite";
    ecs_query_t *query = ecs_query_init(game.world, &desc);
    ASSERT_NE(query, nullptr) << ecs_query_error(game.world);
    // Camera and the unit hold Area, so there are two matches, and ?Sprite parses as an optional
    // term.
    EXPECT_EQ(ecs_query_count(query), 2);
    EXPECT_EQ(query->terms[1].oper, EcsOptional);
    ecs_query_fini(query);

    desc.expr = "Area, Nope";
    // On failure init returns null, and the world keeps the error text in the same form REST
    // returns.
    EXPECT_EQ(ecs_query_init(game.world, &desc), nullptr);
    EXPECT_STREQ(ecs_query_error(game.world), "unresolved identifier 'Nope'\nexpr: Area, Nope\n > Nope($this)\n");
}

TEST_F(RestWorld, WorldListsEveryEntityOutsideTheLibrary) {
    // Every listed entity must carry its id, and none may sit under a library scope.
    const Json results = get("/world").at("results");
    std::set<std::string> names;
    for (const Json &result : results) {
        EXPECT_TRUE(result.contains("id")) << result;
        EXPECT_FALSE(result.value("parent", std::string()).starts_with("flecs")) << result;
        names.insert(result.at("name").get<std::string>());
    }
    for (const char *name : {"TestPrefab", "Map", "Camera", "CameraQuery", "Move", "MapGrid", "NutrientTimer"}) {
        EXPECT_EQ(names.count(name), 1u) << name;
    }
    EXPECT_EQ(names.count(game.unitName()), 1u);
    EXPECT_EQ(names.count("flecs"), 0u);
    EXPECT_EQ(names.count("World"), 0u);
    EXPECT_EQ(results.size(), 27u); // the tree's root without flecs
}

} // namespace

namespace {

using namespace rest_test;

// "Map.Tile" -> "Map/Tile", "#563" -> "%23563": the /entity path of a listed entity.
std::string restPath(const Json &result) {
    // A parent is joined to the name with '.' first, so both are converted together in one pass
    // below.
    std::string path = result.contains("parent") ? result.at("parent").get<std::string>() + "." : "";
    path += result.at("name").get<std::string>();
    std::string out;
    for (char c : path) out += c == '.' ? "/" : c == '#' ? "%23" : c == ' ' ? "%20" : std::string(1, c);
    return out;
}

TEST_F(RestWorld, WorldShowsEachEntityAsTheEntityRouteDoes) {
    ASSERT_EQ(call("PUT", "/entity/Map/Tile").status, 200);
    const Json results = get("/world").at("results");
    ASSERT_FALSE(results.empty());
    for (const Json &result : results) {
        // Each /world entry must equal the /entity reply for the same path with entity_id=true,
        // which adds the id that /world shows.
        EXPECT_EQ(result, get("/entity/" + restPath(result) + "?entity_id=true")) << result;
    }
    const std::string moveToMouseId = std::to_string(game.index(game.world.entity<MoveToMouse>()));
    // The projection compares each result's name with "MoveToMouse".
    const auto found = std::ranges::find(results, "MoveToMouse", [](const Json &r) { return r.at("name"); });
    ASSERT_NE(found, results.end());
    // A tag is listed as a component record of size 0 and alignment 0, together with its symbol
    // pair.
    EXPECT_EQ(*found, Json::parse(R"j({"name":"MoveToMouse", "id":)j" + moveToMouseId + R"j(,
      "components":{"flecs.core.Component":{"size":0, "alignment":0},
                    "(flecs.core.Identifier,flecs.core.Symbol)":null}})j"));
}

TEST_F(RestWorld, RefsAreKeyedByTheRelationshipsName) {
    // Part becomes TestPrefab's child and Camera depends on TestPrefab, so TestPrefab is the
    // target of IsA, ChildOf and DependsOn pairs.
    ASSERT_EQ(call("PUT", "/entity/TestPrefab/Part").status, 200);
    ASSERT_EQ(call("PUT", "/component/Camera?component=(flecs.core.DependsOn,TestPrefab)").status, 200);
    const std::string unit = game.unitName();
    struct Case {
        const char *refs;
        Json expected;
    };
    // Refs are keyed by the relationship's short name, whatever form was asked for. "*" gives all
    // three, and a full path gives the short key. Prefab, which no pair uses with TestPrefab as
    // its target, gives an empty object.
    const Case cases[] = {
        {"*", {{"IsA", {unit}}, {"ChildOf", {"TestPrefab.Part"}}, {"DependsOn", {"Camera"}}}},
        {"IsA", {{"IsA", {unit}}}},
        {"flecs.core.ChildOf", {{"ChildOf", {"TestPrefab.Part"}}}},
        {"Prefab", Json::object()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(get(std::string("/entity/TestPrefab?refs=") + c.refs).at("refs"), c.expected) << c.refs;
    }
    EXPECT_EQ(get("/entity/TestPrefab?refs=IsA&full_paths=false").at("refs"), Json({{"IsA", {unit}}}));
    // An unknown relationship is a 400 error.
    const Reply reply = call("GET", "/entity/TestPrefab?refs=Nope");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(parsed(reply), Json({{"error", "unresolved relationship 'Nope'"}}));
}

TEST_F(RestWorld, ToggleWithoutEnableEnablesAndComponentsNeedTheTrait) {
    ASSERT_EQ(call("PUT", "/toggle/Map?enable=false").status, 200);
    ASSERT_TRUE(game.map.has(flecs::Disabled));
    // Without enable the toggle re-enables Map, with an empty 200 reply.
    const Reply reply = call("PUT", "/toggle/Map");
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, "");
    EXPECT_FALSE(game.map.has(flecs::Disabled));

    // A toggleable component is refused as the world has no per-component state, and
    // the entity stays enabled.
    ASSERT_EQ(call("PUT", "/component/Sprite?component=flecs.core.CanToggle").status, 200);
    const Reply toggled = call("PUT", "/toggle/Map?enable=false&component=Sprite");
    EXPECT_EQ(toggled.status, 501);
    EXPECT_EQ(parsed(toggled), Json({{"error", "toggling component 'Sprite' is not supported"}}));
    EXPECT_FALSE(game.map.has(flecs::Disabled));
    // Map stays enabled, so DrawMap still sees entities in the next frame.
    game.seen.clear();
    game.frame();
    EXPECT_FALSE(game.seen["DrawMap"].empty());
}

TEST_F(RestWorld, SettingPartOfAValueChangesThatMemberOnly) {
    ASSERT_EQ(call("PUT", "/entity/Blob").status, 200);
    const std::string record = "/component/Blob?component=flecs.core.Component";
    // Blob first becomes a 16-byte, 8-aligned component. A value with size alone then leaves the
    // alignment at 8.
    ASSERT_EQ(call("PUT", record + "&value=" + percentEncoded(R"j({"size":16,"alignment":8})j")).status, 200);
    const Reply reply = call("PUT", record + "&value=" + percentEncoded(R"j({"size":16})j"));
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(get(record), Json::parse(R"j({"size":16, "alignment":8})j"));
}

} // namespace
