/*
 * Shows and sets as JSON the two value kinds whose members are known: the Component record and
 * (DocDescription, kind) pairs. setValue parses the text with parseFlatObject, merges the members
 * it names into a copy of the current value, checks a Component record against the layout rules
 * and the world, and only then calls ecs_set_id. writeValue and writeTypeInfo produce the matching
 * output shapes. On any failure nothing is written.
 */
#include "component_values.h"

#include <limits>
#include <optional>
#include <nlohmann/json.hpp>

namespace ecs::rest {
namespace {

// Only JSON integers in int32 range pass. Unsigned values are checked on their own, as reading a
// large one as int64 could wrap. Example: 4294967296 and 2.0 fail, -1 passes.
bool readInt32(const nlohmann::json &member, std::int32_t &out) {
    if (!member.is_number_integer()) return false;
    if (member.is_number_unsigned()) {
        const auto value = member.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
        out = static_cast<std::int32_t>(value);
        return true;
    }
    const auto value = member.get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

bool isDocDescription(ecs_id_t id) {
    // A pair whose first element is the DocDescription component; the second is the kind (name,
    // brief and so on).
    return ECS_IS_PAIR(id) && ECS_PAIR_FIRST(id) == static_cast<std::uint32_t>(ecs_id(EcsDocDescription));
}

// Reads a flat JSON object, refusing anything nested while parsing, so a deeply nested
// document is never built.
std::optional<nlohmann::json> parseFlatObject(std::string_view text) {
    bool tooDeep = false;
    // The top-level object starts at level 0; any object or array opening deeper sets tooDeep, and
    // from then on every event returns false, so nothing more is kept.
    const auto limitDepth = [&](int level, nlohmann::json::parse_event_t event, nlohmann::json &) {
        const bool opens =
            event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
        if (opens && level > 0) tooDeep = true;
        return !tooDeep;
    };
    // With exceptions off, malformed text gives a discarded value rather than throwing.
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), limitDepth, false);
    if (tooDeep || parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

bool isValidLayout(const EcsComponent &c) {
    // A zero size and alignment is a tag's record. Otherwise: positive size, power-of-two
    // alignment up to 256, size a multiple of it. Example: {12,4} passes, {12,8} and {8,3} fail.
    if (c.size == 0 && c.alignment == 0) return true;
    if (c.size <= 0 || c.alignment <= 0 || c.alignment > 256) return false;
    return (c.alignment & (c.alignment - 1)) == 0 && c.size % c.alignment == 0;
}

// A Component record the world would refuse or silently correct: the size of a
// registered type is fixed, and an id in use as a tag cannot take data.
bool acceptsComponentRecord(const ecs_world_t *world, ecs_entity_t entity, const EcsComponent &c) {
    if (!isValidLayout(c)) return false;
    if (const ecs_type_info_t *info = ecs_get_type_info(world, entity)) {
        // A registered type's layout must match exactly.
        return info->size == c.size && info->alignment == c.alignment;
    }
    // With no type info, a nonzero size is allowed only if the entity is not yet used as an id,
    // e.g. as a tag; a {0,0} record is always allowed.
    return c.size == 0 || !ecs_id_in_use(world, entity);
}

// The members the text names replace the record's; the others keep their values.
bool parseComponentRecord(const nlohmann::json &parsed, EcsComponent &record) {
    // Works on a copy, so an unknown key or bad number partway through leaves the record as it
    // was.
    EcsComponent result = record;
    for (const auto &[name, member] : parsed.items()) {
        std::int32_t number = 0;
        if (!readInt32(member, number)) return false;
        if (name == "size") {
            result.size = number;
        } else if (name == "alignment") {
            result.alignment = number;
        } else {
            return false;
        }
    }
    record = result;
    return true;
}

bool parseDocDescription(const nlohmann::json &parsed, EcsDocDescription &doc) {
    const std::string *text = nullptr;
    for (const auto &[name, member] : parsed.items()) {
        if (name != "value" || !member.is_string()) return false;
        text = member.get_ptr<const std::string *>();
    }
    // An empty object {} succeeds and leaves the text unchanged.
    if (text == nullptr) return true;
    // The text is stored as a C string: one with a NUL inside would be cut short.
    if (text->find('\0') != std::string::npos) return false;
    // The copy is made before the old text is freed; doc then owns the new string.
    char *copy = ecs_os_strdup(text->c_str());
    ecs_os_free(doc.value);
    doc.value = copy;
    return true;
}

} // namespace

bool isReflected(ecs_id_t id) { return id == ecs_id(EcsComponent) || isDocDescription(id); }

void writeValue(JsonWriter &json, ecs_id_t id, const void *value) {
    if (isDocDescription(id)) {
        const char *text = static_cast<const EcsDocDescription *>(value)->value;
        json.beginObject().key("value");
        // A missing text is shown as JSON null.
        if (text != nullptr) {
            json.string(text);
        } else {
            json.null();
        }
        json.endObject();
        return;
    }
    const auto *component = static_cast<const EcsComponent *>(value);
    json.beginObject().key("size").number(component->size).key("alignment").number(component->alignment).endObject();
}

void writeTypeInfo(JsonWriter &json, ecs_id_t id) {
    json.beginObject();
    if (isDocDescription(id)) {
        json.key("value").beginArray().string("text").endArray();
    } else {
        json.key("size").beginArray().string("int").endArray();
        json.key("alignment").beginArray().string("int").endArray();
    }
    json.endObject();
}

bool setValue(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id, std::string_view text) {
    if (!isReflected(id)) return false;
    const std::optional<nlohmann::json> parsed = parseFlatObject(text);
    if (!parsed) return false;
    if (isDocDescription(id)) {
        EcsDocDescription doc{};
        // Starting from a copy of the current text lets {} keep it; doc.value is freed below
        // whether or not the set happened.
        if (const void *current = ecs_get_mut_id(world, entity, id)) {
            doc.value = ecs_os_strdup(static_cast<const EcsDocDescription *>(current)->value);
        }
        const bool parsedDoc = parseDocDescription(*parsed, doc);
        if (parsedDoc) ecs_set_id(world, entity, id, sizeof doc, &doc);
        ecs_os_free(doc.value);
        return parsedDoc;
    }
    EcsComponent record{};
    // A missing record starts zeroed, so {"size":8} alone on a new record leaves alignment 0 and
    // fails the layout check.
    if (const void *current = ecs_get_mut_id(world, entity, id)) record = *static_cast<const EcsComponent *>(current);
    if (!parseComponentRecord(*parsed, record) || !acceptsComponentRecord(world, entity, record)) return false;
    ecs_set_id(world, entity, id, sizeof record, &record);
    return true;
}

} // namespace ecs::rest
