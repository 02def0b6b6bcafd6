/*
 * Converts entities and ids to the text the REST replies show, and reads client text back into
 * entities and ids. Each append function writes into a caller's buffer and returns it, and
 * entityLabel, entityPath and idText each fill a fresh string through them. A pair is printed as
 * its two 32-bit halves, each shown as a path, "*", "_" or "#<index>". parseComponentId trims the
 * text, splits a bracketed pair at its first comma, looks up each element, and keeps only ids that
 * ecs_id_is_valid accepts, or wildcard pairs when a pattern is allowed. isBuiltinEntity joins a
 * world check, the library's own builtin check and a bounded walk up to the "flecs" scope.
 */
#include "id_text.h"

#include "../addon_api.h"

namespace ecs::rest {
namespace {

// Only spaces and tabs are removed, from both ends, so " (A, B) " becomes "(A, B)"; newlines and
// other whitespace stay.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

void appendIndex(std::string &out, std::uint32_t index) {
    out += '#';
    out += std::to_string(index);
}

// An index that resolves to no alive entity is still printed, as "#<index>": index 563 with no
// entity gives "#563".
void appendIdPart(std::string &out, const ecs_world_t *world, std::uint32_t index, bool fullPaths) {
    const ecs_entity_t entity = index == static_cast<std::uint32_t>(EcsWildcard) ? EcsWildcard
                                : index == static_cast<std::uint32_t>(EcsAny)    ? EcsAny
                                                                                 : ecs_get_alive(world, index);
    if (entity == 0) {
        appendIndex(out, index);
    } else {
        appendEntityPath(out, world, entity, fullPaths);
    }
}

// One element of a component id: a path or "#<index>"; wildcards name no component,
// except "*" in a pattern.
ecs_entity_t resolveElement(const ecs_world_t *world, std::string_view text, bool pattern) {
    // Each element is trimmed again, so "( A , B )" resolves A and B.
    text = trim(text);
    if (pattern && text == "*") return EcsWildcard;
    // Outside a pattern "*" falls through to here; "_" and the zero forms are refused in every
    // case.
    if (text.empty() || text == "*" || text == "_" || text == "0" || text == "#0") return 0;
    const std::string path(text);
    return ecs_lookup(world, path.c_str());
}

} // namespace

// Only the entity's own name is used, never its parents, and an unnamed entity shows its low 32
// bits.
const std::string &appendEntityLabel(std::string &out, const ecs_world_t *world, ecs_entity_t entity) {
    if (const char *name = ecs_get_name(world, entity)) {
        out += name;
    } else {
        appendIndex(out, entityIndex(entity));
    }
    return out;
}

const std::string &appendEntityPath(std::string &out, const ecs_world_t *world, ecs_entity_t entity, bool fullPaths) {
    // Wildcard and Any are checked before the fullPaths choice, so they read "*" and "_" in both
    // modes.
    if (entity == EcsWildcard) {
        out += '*';
    } else if (entity == EcsAny) {
        out += '_';
    } else if (!fullPaths) {
        appendEntityLabel(out, world, entity);
    } else {
        flecs_append_path(world, out, entity, ".");
    }
    return out;
}

const std::string &appendIdText(std::string &out, const ecs_world_t *world, ecs_id_t id, bool fullPaths) {
    // A plain id keeps only its low 32 bits, so its generation bits never show.
    if (!ECS_IS_PAIR(id)) {
        appendIdPart(out, world, static_cast<std::uint32_t>(id), fullPaths);
        return out;
    }
    // Written without spaces: a ChildOf pair with wildcard target reads "(ChildOf,*)".
    out += '(';
    appendIdPart(out, world, ECS_PAIR_FIRST(id), fullPaths);
    out += ',';
    appendIdPart(out, world, ECS_PAIR_SECOND(id), fullPaths);
    out += ')';
    return out;
}

std::string entityLabel(const ecs_world_t *world, ecs_entity_t entity) {
    std::string out;
    return appendEntityLabel(out, world, entity);
}

std::string entityPath(const ecs_world_t *world, ecs_entity_t entity, bool fullPaths) {
    std::string out;
    return appendEntityPath(out, world, entity, fullPaths);
}

std::string idText(const ecs_world_t *world, ecs_id_t id, bool fullPaths) {
    std::string out;
    return appendIdText(out, world, id, fullPaths);
}

// An empty path is 0 without a lookup; otherwise it is looked up from the root with "/" between
// elements.
ecs_entity_t lookupRestPath(const ecs_world_t *world, std::string_view path) {
    if (path.empty()) return 0;
    const std::string text(path);
    return ecs_lookup_path_w_sep(world, 0, text.c_str(), "/", nullptr, false);
}

ecs_id_t parseComponentId(const ecs_world_t *world, std::string_view text, bool pattern) {
    text = trim(text);
    ecs_id_t id = 0;
    // A pair only when the whole trimmed text is bracketed; "(A,B,C)" splits at the first comma,
    // so "B,C" must resolve as one name.
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        const std::string_view inner = text.substr(1, text.size() - 2);
        const std::size_t comma = inner.find(',');
        if (comma == std::string_view::npos) return 0;
        const ecs_entity_t first = resolveElement(world, inner.substr(0, comma), pattern);
        const ecs_entity_t second = resolveElement(world, inner.substr(comma + 1), pattern);
        if (first == 0 || second == 0) return 0;
        id = ecs_pair(first, second);
    } else {
        // Unbracketed text never gets the pattern flag, so "*" alone is 0 even in a pattern.
        id = resolveElement(world, text, false);
    }
    // A pattern's elements were looked up; only a pair can be a pattern.
    if (pattern && ECS_IS_PAIR(id) && ecs_id_is_wildcard(id)) return id;
    // Every other id must also pass ecs_id_is_valid before it is returned.
    return id != 0 && ecs_id_is_valid(world, id) ? id : 0;
}

bool inLibraryScope(const ecs_world_t *world, ecs_entity_t entity) {
    // The walk is bounded like every parent walk.
    for (int depth = 0; entity != 0 && depth < 64; ++depth) {
        // The entity itself counts as the first level; a chain deeper than 64 parents reports
        // false.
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
