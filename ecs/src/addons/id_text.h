#pragma once
// How the REST replies name entities and ids, and how they read the ids clients send.
//
// Paths are dotted from the root ("flecs.core.Prefab"); with `fullPaths` false an
// element stands alone ("Prefab"). An entity without a name is "#<index>". Pairs read
// "(First,Second)", wildcards "*" and "_".

#include <flecs.h>

#include <string>
#include <string_view>

namespace ecs::rest {

std::string entityPath(const ecs_world_t *world, ecs_entity_t entity, bool fullPaths = true);
// The entity's own name, or "#<index>" when it has none.
std::string entityLabel(const ecs_world_t *world, ecs_entity_t entity);
std::string idText(const ecs_world_t *world, ecs_id_t id, bool fullPaths = true);

// The same texts appended to `out`, which they return, so that a reply naming many
// entities writes them through one reused buffer (JsonWriter::scratch()).
const std::string &appendEntityPath(std::string &out, const ecs_world_t *world, ecs_entity_t entity,
                                    bool fullPaths = true);
const std::string &appendEntityLabel(std::string &out, const ecs_world_t *world, ecs_entity_t entity);
const std::string &appendIdText(std::string &out, const ecs_world_t *world, ecs_id_t id, bool fullPaths = true);

// The index an entity shows in replies ("id", "#<index>").
inline std::uint32_t entityIndex(ecs_entity_t entity) { return static_cast<std::uint32_t>(entity); }

// The entity of a slash-separated REST path ("Parent/Child", "flecs/core/World",
// "#563"), or 0.
ecs_entity_t lookupRestPath(const ecs_world_t *world, std::string_view path);

// Reads a component id as clients send it: a dotted path ("Position",
// "flecs.core.Prefab"), "#<index>", or a pair "(First, Second)" of those. Returns 0
// when it names nothing that can be added to an entity (unknown names, wildcards).
// A `pattern` may hold "*" in a pair, "(TestPrefab,*)", for every matching pair.
ecs_id_t parseComponentId(const ecs_world_t *world, std::string_view text, bool pattern = false);

// True when the path from the root starts at the library's own "flecs" scope.
bool inLibraryScope(const ecs_world_t *world, ecs_entity_t entity);

// True in the library's scope, and for the world's entity or any other one the
// library keeps.
bool isBuiltinEntity(const ecs_world_t *world, ecs_entity_t entity);

} // namespace ecs::rest
