#pragma once
// Component values as JSON. The library describes the members of one type only, its
// own Component record {size, alignment}; every other value is opaque to the REST
// interface (shown as null or 0, never parsed), since no member descriptions exist.

#include <flecs.h>

#include <string_view>

#include "json_writer.h"

namespace ecs::rest {

// Whether values of this id can be shown and set as JSON.
bool isReflected(ecs_id_t id);

// {"size":40,"alignment":8} for a Component record.
void writeValue(JsonWriter &json, ecs_id_t id, const void *value);
// The member types of a reflected id: {"size":["int"],"alignment":["int"]}.
void writeTypeInfo(JsonWriter &json, ecs_id_t id);

// Reads `text` into `value` (holding the current value: members the text leaves out
// keep it). False, with `value` unchanged, when the text is not a valid value.
bool parseValue(ecs_id_t id, std::string_view text, void *value);

} // namespace ecs::rest
