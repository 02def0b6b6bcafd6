#pragma once
// The JSON of one entity, as GET /entity answers it:
//
//   {"parent":"a.b", "name":"c", "id":12, "doc":{...}, "tags":[...], "pairs":{"Rel":"Target"},
//    "inherited":{"Base":{...}}, "type_info":{...}, "components":{"Comp":null},
//    "matches":[...], "refs":{"IsA":["Source", ...]}}
//
// Members without content are left out; the options switch the optional ones on.

#include <flecs.h>

#include <string>
#include <vector>

#include "json_writer.h"

namespace ecs::rest {

struct EntityJsonOptions {
    bool values = true;     // reflected values; otherwise every component is null
    bool entityId = false;  // "id"
    bool fullPaths = true;  // dotted paths, else bare names
    bool builtin = false;   // also the name record and the ChildOf pair
    bool inherited = false; // "inherited": what the IsA bases provide
    bool typeInfo = false;  // "type_info"
    bool matches = false;   // "matches": the queries and systems that match it
    bool doc = false;       // "doc": its label and descriptions
    bool refs = false;      // "refs": the entities whose pairs target it
    ecs_entity_t refsRelation = 0; // with refs: only this relationship's, 0 for all
};

std::string entityJson(const ecs_world_t *world, ecs_entity_t entity, const EntityJsonOptions &options);

// Only what the entity owns, as the "tags", "pairs" and "components" members of the
// object `json` is writing.
void writeComposition(JsonWriter &json, const ecs_world_t *world, ecs_entity_t entity,
                      const EntityJsonOptions &options);

// The "type_info" member for these component ids: the members of a reflected type, 0
// for the others. Left out when there are none.
void writeTypeInfos(JsonWriter &json, const ecs_world_t *world, const std::vector<ecs_id_t> &components,
                    bool fullPaths);

} // namespace ecs::rest
