// The explorer's other pages: the queries its autocomplete, Browse, Pipeline, Info and
// Scripts pages send name the library's builtins, and its entity panels show their
// documentation and traits.

#include <set>

#include "rest_world_fixture.h"

namespace {

using namespace rest_test;

// Builds the set of result paths, joining parent and name with a dot. For example, parent
// "flecs.pipeline" and name "BuiltinPipeline" give "flecs.pipeline.BuiltinPipeline".
std::set<std::string> paths(const Json &reply) {
    std::set<std::string> out;
    for (const Json &result : reply.at("results")) {
        if (!result.contains("name")) continue; // a result of terms without $this
        const std::string name = result.at("name");
        out.insert(result.contains("parent") ? result.at("parent").get<std::string>() + "." + name : name);
    }
    return out;
}

TEST_F(RestWorld, EveryPagesQueryResolvesAndListsWhatItAsksFor) {
    struct Case {
        const char *page;
        const char *expr;
        std::set<std::string> includes; // some of its results
        std::set<std::string> excludes;
    };
    // Only the names listed in includes and excludes are checked. An empty pair only requires that
    // the expression resolves without error.
    const Case cases[] = {
        {"autocomplete",
         R"($this ~= "Nutr",?(flecs.doc.Description,flecs.doc.Brief),?$this(_),?$this(_,_),?Module)",
         {"NutrientTimer", "NutrientChanger"},
         {}},
        {"pair autocomplete", "?OneOf(IsA),?OneOf(IsA,$parent)", {}, {}},
        {"observers", "Observer,!Query,?(ChildOf,$parent),!Observer($parent),!Query($parent)", {}, {}},
        {"pipeline", "[none] flecs.pipeline.Pipeline", {"flecs.pipeline.BuiltinPipeline"}, {}},
        {"info",
         "Component,(Identifier,Symbol),!flecs.meta.primitive,!flecs.meta.opaque",
         {"MapGrid", "TickTimer", "MoveToMouse", "flecs.core.Component", "flecs.doc.Description"},
         {"Camera", "Map"}},
        {"scripts", "flecs.script.Script", {}, {}},
    };
    for (const Case &c : cases) {
        // With try=true a bad expression comes back as an "error" member instead of a failed
        // request, so that member is asserted absent.
        const Json reply = get("/query?try=true&expr=" + percentEncoded(c.expr));
        ASSERT_FALSE(reply.contains("error")) << c.page << ": " << reply;
        const std::set<std::string> found = paths(reply);
        // Because found is a set, a count of 1 means present and 0 means absent.
        for (const std::string &name : c.includes) EXPECT_EQ(found.count(name), 1u) << c.page << ": " << name;
        for (const std::string &name : c.excludes) EXPECT_EQ(found.count(name), 0u) << c.page << ": " << name;
    }
    // Nothing of the game is an observer, a pipeline or a script.
    EXPECT_EQ(get("/query?expr=Observer").at("results"), Json::array());
    // The builtin pipeline is the only pipeline, listed with its parent module.
    EXPECT_EQ(get("/query?expr=" + percentEncoded("[none] flecs.pipeline.Pipeline")).at("results"),
              Json::parse(R"j([{"parent":"flecs.pipeline", "name":"BuiltinPipeline", "fields":{}}])j"));
}

TEST_F(RestWorld, BareCoreNamesResolveAsTheirFullPaths) {
    for (const char *name : {"OneOf", "Observer", "CanToggle", "Final", "Query", "Module"}) {
        // Both forms are optional terms scoped to the children of flecs.core. Equal replies mean
        // the bare name resolved to the same entity as its full path.
        const Json bare = get("/query?expr=" + percentEncoded(std::string("?") + name + ",(ChildOf,flecs.core)"));
        const Json full =
            get("/query?expr=" + percentEncoded(std::string("?flecs.core.") + name + ",(ChildOf,flecs.core)"));
        EXPECT_FALSE(bare.contains("error")) << name << ": " << bare;
        EXPECT_EQ(bare, full) << name;
    }
}

TEST_F(RestWorld, EverySystemIsMatchedByTheBuiltinPipeline) {
    // The space in "Nutrient Spread" is sent percent-encoded.
    for (const char *system : {"Pre-tick", "Move", "Nutrient%20Spread", "PostDraw"}) {
        const Json matches = get(std::string("/entity/") + system + "?values=false&matches=true").at("matches");
        EXPECT_NE(std::ranges::find(matches, "flecs.pipeline.BuiltinPipeline"), matches.end()) << system << matches;
    }
    // A query or an entity that is no system is not in the pipeline.
    for (const char *other : {"CameraQuery", "Map"}) {
        const Json matches = get(std::string("/entity/") + other + "?matches=true").at("matches");
        EXPECT_EQ(std::ranges::find(matches, "flecs.pipeline.BuiltinPipeline"), matches.end()) << other;
    }
    // A system taken out of its phases leaves it.
    game.world.lookup("Move").remove(flecs::DependsOn, flecs::OnUpdate).remove(flecs::OnUpdate);
    // Once both its DependsOn pair and its OnUpdate tag are gone, Move no longer lists the builtin
    // pipeline among its matches.
    const Json matches = get("/entity/Move?matches=true").at("matches");
    EXPECT_EQ(std::ranges::find(matches, "flecs.pipeline.BuiltinPipeline"), matches.end()) << matches;
}

TEST_F(RestWorld, BuiltinsCarryTheirDocumentation) {
    struct Case {
        const char *path;
        const char *doc;
    };
    const Case cases[] = {
        {"flecs",
         R"j({"label":"flecs", "brief":"Flecs root module", "link":"https://github.com/SanderMertens/flecs"})j"},
        {"flecs/core", R"j({"label":"core", "brief":"Module with builtin components"})j"},
        {"flecs/core/World", R"j({"label":"World", "brief":"Entity associated with world"})j"},
        {"Map", R"j({"label":"Map"})j"},
    };
    for (const Case &c : cases) {
        const Json entity = get(std::string("/entity/") + c.path + "?doc=true");
        // With doc=true an entity without descriptions, such as Map, still gets a label taken from
        // its name.
        EXPECT_EQ(entity.at("doc"), Json::parse(c.doc)) << c.path;
    }
    // The descriptions are components like any other, with their text as value.
    const Json core = get("/entity/flecs/core?type_info=true");
    EXPECT_EQ(core.at("components").at("(flecs.doc.Description,flecs.doc.Brief)"),
              Json::parse(R"j({"value":"Module with builtin components"})j"));
    // type_info for the description pair describes its single member as text.
    EXPECT_EQ(core.at("type_info").at("(flecs.doc.Description,flecs.doc.Brief)"),
              Json::parse(R"j({"value":["text"]})j"));
    EXPECT_EQ(core.at("tags"), Json::parse(R"j(["flecs.core.Module"])j"));
    // A single component value is read through /component by naming the pair.
    EXPECT_EQ(get("/component/flecs?component=(flecs.doc.Description,flecs.doc.Link)"),
              Json::parse(R"j({"value":"https://github.com/SanderMertens/flecs"})j"));
}

TEST_F(RestWorld, ADescriptionSetOverRestShowsInTheTree) {
    const std::string brief = "/component/Map?component=" + percentEncoded("(flecs.doc.Description,flecs.doc.Brief)");
    // The value parameter is JSON, percent-encoded, with inner quotes escaped in the JSON text.
    Reply reply = call("PUT", brief + "&value=" + percentEncoded(R"j({"value":"Nutrients, \"per\" tile"})j"));
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The Name pair sets the label that the tree's doc section shows.
    reply = call("PUT", "/component/Map?component=" + percentEncoded("(flecs.doc.Description,flecs.core.Name)") +
                            "&value=" + percentEncoded(R"j({"value":"The map"})j"));
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(get(brief), Json::parse(R"j({"value":"Nutrients, \"per\" tile"})j"));
    // Sprite,MapGrid matches only Map, so results[0] is Map.
    const Json tree = get("/query?doc=true&expr=" + percentEncoded("Sprite,MapGrid"));
    EXPECT_EQ(tree.at("results").at(0).at("doc"),
              Json::parse(R"j({"label":"The map", "brief":"Nutrients, \"per\" tile"})j"));

    // Not a description: no other member, no other type, no text with a NUL in it.
    for (const char *bad : {R"j({"value":1})j", R"j({"text":"x"})j", R"j({"value":"a\u0000b"})j", R"j("x")j"}) {
        reply = call("PUT", brief + "&value=" + percentEncoded(bad));
        EXPECT_EQ(reply.status, 400) << bad;
        EXPECT_EQ(parsed(reply),
                  Json({{"error", "invalid value for component '(flecs.doc.Description,flecs.doc.Brief)'"}}))
            << bad;
    }
    // The refused writes left the earlier brief in place.
    EXPECT_EQ(get(brief), Json::parse(R"j({"value":"Nutrients, \"per\" tile"})j"));
    // The text goes with the entity.
    ASSERT_EQ(call("DELETE", "/entity/Map").status, 200);
    // A frame runs after the entity and its description are deleted, so the world must run on
    // without them.
    game.frame();
}

TEST_F(RestWorld, BuiltinsShowTheirTraits) {
    const Json isA = get("/entity/flecs/core/IsA");
    for (const char *tag : {"flecs.core.Relationship", "flecs.core.Final"}) {
        EXPECT_NE(std::ranges::find(isA.at("tags"), tag), isA.at("tags").end()) << tag << isA;
    }
    // IsA carries the OnInstantiate pair with DontInherit as its target, beside its Relationship
    // and Final tags.
    EXPECT_EQ(isA.at("pairs").at("flecs.core.OnInstantiate"), "flecs.core.DontInherit");
    EXPECT_EQ(get("/entity/flecs/core/Component").at("pairs"),
              Json::parse(R"j({"flecs.core.OnInstantiate":"flecs.core.DontInherit"})j"));
    for (const char *trait : {"OneOf", "CanToggle", "Final"}) {
        // Each of these core entities must carry the Trait tag.
        const Json tags = get(std::string("/entity/flecs/core/") + trait).at("tags");
        EXPECT_NE(std::ranges::find(tags, "flecs.core.Trait"), tags.end()) << trait << tags;
    }
    // Builtins stay: none of the new ones can be deleted.
    for (const char *path : {"flecs/doc", "flecs/doc/Description", "flecs/pipeline/BuiltinPipeline",
                             "flecs/core/CanToggle", "flecs/meta/primitive", "flecs/script/Script"}) {
        // Builtins from the doc, pipeline, meta and script modules are refused deletion just like
        // core's.
        EXPECT_EQ(call("DELETE", std::string("/entity/") + path).status, 403) << path;
    }
}

} // namespace
