#include "id_text.h"

#include <memory>

#include "../addon_api.h"

namespace ecs::rest {
namespace {

struct OsFree {
    void operator()(char *text) const { ecs_os_free(text); }
};
using OsString = std::unique_ptr<char, OsFree>;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string idPart(const ecs_world_t *world, std::uint32_t index, bool fullPaths) {
    if (index == static_cast<std::uint32_t>(EcsWildcard)) return "*";
    if (index == static_cast<std::uint32_t>(EcsAny)) return "_";
    const ecs_entity_t entity = ecs_get_alive(world, index);
    if (entity == 0) return "#" + std::to_string(index);
    return entityPath(world, entity, fullPaths);
}

// One element of a component id: a path or "#<index>"; wildcards name no component,
// except "*" in a pattern.
ecs_entity_t resolveElement(const ecs_world_t *world, std::string_view text, bool pattern) {
    text = trim(text);
    if (pattern && text == "*") return EcsWildcard;
    if (text.empty() || text == "*" || text == "_" || text == "0" || text == "#0") return 0;
    const std::string path(text);
    return ecs_lookup(world, path.c_str());
}

} // namespace

std::string entityLabel(const ecs_world_t *world, ecs_entity_t entity) {
    if (const char *name = ecs_get_name(world, entity)) return name;
    return "#" + std::to_string(entityIndex(entity));
}

std::string entityPath(const ecs_world_t *world, ecs_entity_t entity, bool fullPaths) {
    if (entity == EcsWildcard) return "*";
    if (entity == EcsAny) return "_";
    if (!fullPaths) return entityLabel(world, entity);
    const OsString path(ecs_get_path_w_sep(world, 0, entity, ".", nullptr));
    return path ? std::string(path.get()) : std::string();
}

std::string idText(const ecs_world_t *world, ecs_id_t id, bool fullPaths) {
    if (!ECS_IS_PAIR(id)) return idPart(world, static_cast<std::uint32_t>(id), fullPaths);
    return "(" + idPart(world, ECS_PAIR_FIRST(id), fullPaths) + "," + idPart(world, ECS_PAIR_SECOND(id), fullPaths) +
           ")";
}

ecs_entity_t lookupRestPath(const ecs_world_t *world, std::string_view path) {
    if (path.empty()) return 0;
    const std::string text(path);
    return ecs_lookup_path_w_sep(world, 0, text.c_str(), "/", nullptr, false);
}

ecs_id_t parseComponentId(const ecs_world_t *world, std::string_view text, bool pattern) {
    text = trim(text);
    ecs_id_t id = 0;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        const std::string_view inner = text.substr(1, text.size() - 2);
        const std::size_t comma = inner.find(',');
        if (comma == std::string_view::npos) return 0;
        const ecs_entity_t first = resolveElement(world, inner.substr(0, comma), pattern);
        const ecs_entity_t second = resolveElement(world, inner.substr(comma + 1), pattern);
        if (first == 0 || second == 0) return 0;
        id = ecs_pair(first, second);
    } else {
        id = resolveElement(world, text, false);
    }
    // A pattern's elements were looked up; only a pair can be a pattern.
    if (pattern && ECS_IS_PAIR(id) && ecs_id_is_wildcard(id)) return id;
    return id != 0 && ecs_id_is_valid(world, id) ? id : 0;
}

bool inLibraryScope(const ecs_world_t *world, ecs_entity_t entity) {
    // The walk is bounded like every parent walk.
    for (int depth = 0; entity != 0 && depth < 64; ++depth) {
        if (entity == EcsFlecs) return true;
        entity = ecs_get_parent(world, entity);
    }
    return false;
}

bool isBuiltinEntity(const ecs_world_t *world, ecs_entity_t entity) {
    // Everything in the library's own scope (the phases, and what clients put there)
    // belongs to the library.
    return entity == EcsWorld || flecs_is_builtin(world, entity) || inLibraryScope(world, entity);
}

} // namespace ecs::rest
