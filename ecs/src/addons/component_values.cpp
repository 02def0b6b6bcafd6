#include "component_values.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace ecs::rest {
namespace {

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

} // namespace

bool isReflected(ecs_id_t id) { return id == ecs_id(EcsComponent); }

void writeValue(JsonWriter &json, ecs_id_t, const void *value) {
    const auto *component = static_cast<const EcsComponent *>(value);
    json.beginObject().key("size").number(component->size).key("alignment").number(component->alignment).endObject();
}

void writeTypeInfo(JsonWriter &json, ecs_id_t) {
    json.beginObject();
    json.key("size").beginArray().string("int").endArray();
    json.key("alignment").beginArray().string("int").endArray();
    json.endObject();
}

bool parseValue(ecs_id_t id, std::string_view text, void *value) {
    if (!isReflected(id)) return false;
    // A value is one flat object: anything nested is refused while parsing, so a deeply
    // nested document is never built.
    bool tooDeep = false;
    const auto limitDepth = [&](int level, nlohmann::json::parse_event_t event, nlohmann::json &) {
        const bool opens =
            event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
        if (opens && level > 0) tooDeep = true;
        return !tooDeep;
    };
    const nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), limitDepth, false);
    if (tooDeep || parsed.is_discarded() || !parsed.is_object()) return false;
    EcsComponent result = *static_cast<const EcsComponent *>(value);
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
    *static_cast<EcsComponent *>(value) = result;
    return true;
}

} // namespace ecs::rest
