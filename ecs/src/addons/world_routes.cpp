// /world: every entity outside the library's scope, each as /entity shows it.
#include "../addon_api.h"
#include "entity_json.h"
#include "id_text.h"
#include "json_writer.h"
#include "route_support.h"

namespace ecs::rest {

// Walks the world's table list directly instead of running a query, so every entity in any table
// is considered. The reply is one object whose results array holds each entity's JSON, in table
// order and then row order.
HttpReply getWorld(ecs_world_t *world, const HttpRequest &) {
    // Each entry carries the entity's numeric id as well as what /entity would show.
    EntityJsonOptions options;
    options.entityId = true;
    JsonWriter json;
    json.beginObject().key("results").beginArray();
    const std::int32_t tables = ecs_world_table_count(world);
    for (std::int32_t t = 0; t < tables; ++t) {
        ecs_table_t *table = ecs_world_table_at(world, t);
        // Empty table slots are skipped.
        if (table == nullptr) continue;
        const ecs_entity_t *entities = ecs_table_entities(table);
        for (std::int32_t row = 0; row < ecs_table_count(table); ++row) {
            if (!inLibraryScope(world, entities[row])) json.raw(entityJson(world, entities[row], options));
        }
    }
    json.endArray().endObject();
    return jsonReply(json.take());
}

} // namespace ecs::rest
