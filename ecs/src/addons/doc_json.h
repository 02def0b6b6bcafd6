#pragma once
// An entity's documentation as replies show it with doc=true:
//
//   "doc":{"label":"<doc name or name>", "brief":…, "detail":…, "link":…, "color":…}
//
// The label is always there; the other members only where a description was given.

#include <flecs.h>

#include "json_writer.h"

namespace ecs::rest {

void writeDoc(JsonWriter &json, const ecs_world_t *world, ecs_entity_t entity);

} // namespace ecs::rest
