#pragma once
// Component values as JSON. The library describes the members of its own Component
// record {size, alignment} and of doc descriptions {value}; every other value is
// opaque to the REST interface (shown as null or 0, never parsed), since no member
// descriptions exist.

#include <flecs.h>

#include <string_view>

#include "json_writer.h"

namespace ecs::rest {

// Whether values of this id can be shown and set as JSON.
bool isReflected(ecs_id_t id);

// {"size":40,"alignment":8} for a Component record, {"value":"<text>"} for a description.
void writeValue(JsonWriter &json, ecs_id_t id, const void *value);
// The member types of a reflected id: {"size":["int"],"alignment":["int"]}, {"value":["text"]}.
void writeTypeInfo(JsonWriter &json, ecs_id_t id);

// Sets the entity's value of `id` from `text`: members the text leaves out keep the
// current value. False, with nothing changed, when the text is not a valid value or
// one the world would refuse.
bool setValue(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id, std::string_view text);

} // namespace ecs::rest
