// Any bytes as a query expression, resolved in a game-shaped world, evaluated and
// written as a REST reply, with fields and as tables: no crash, and the reply is
// always JSON. Queries change nothing, so one world serves every input.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "addon_api.h"
#include "addons/query_json.h"
#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static fuzz_world::FuzzWorld game;
    static const bool built = (game.world.progress(), true);
    (void)built;
    const flecs::world &world = game.world;
    const std::string expr(reinterpret_cast<const char *>(data), size);
    ecs_query_desc_t desc{};
    desc.expr = expr.c_str();
    ecs_query_t *query = ecs_query_init(world, &desc);
    if (query == nullptr) {
        if (*ecs_query_error(world) == '\0') std::abort(); // a failure says why
        return 0;
    }
    ecs::rest::QueryJsonOptions options;
    options.entityIds = options.doc = options.queryInfo = options.fieldInfo = options.typeInfo = true;
    if (!nlohmann::json::accept(ecs::rest::queryJson(world, query, options))) std::abort();
    options.table = true;
    if (!nlohmann::json::accept(ecs::rest::queryJson(world, query, options))) std::abort();
    ecs_os_free(ecs_query_str(query));
    ecs_query_fini(query);
    return 0;
}
