// /entity, /component and /toggle: one entity, found by its slash-separated path.
#include "component_values.h"
#include "entity_json.h"
#include "id_text.h"
#include "json_writer.h"
#include "route_support.h"

namespace ecs::rest {
namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

HttpReply entityNotFound(const HttpRequest &request, std::string_view path) {
    return failure(request, 404, "entity " + quoted(path) + " not found");
}

// The entity and component id a /component request names, or the reply that says
// why there are none.
struct ComponentTarget {
    ecs_entity_t entity = 0;
    ecs_id_t id = 0;
    std::optional<HttpReply> refusal;
};

// A `pattern` may name every matching pair, "(Rel,*)".
ComponentTarget componentTarget(ecs_world_t *world, const HttpRequest &request, std::string_view path,
                                bool pattern = false) {
    ComponentTarget target;
    target.entity = lookupRestPath(world, path);
    if (target.entity == 0) {
        target.refusal = entityNotFound(request, path);
        return target;
    }
    const std::string *component = request.param("component");
    if (component == nullptr) {
        target.refusal = missingParameter(request, "component");
        return target;
    }
    target.id = parseComponentId(world, *component, pattern);
    if (target.id == 0) target.refusal = failure(request, 400, "unresolved component " + quoted(*component));
    return target;
}

// Only an id whose values take storage has a value to read or set.
std::optional<HttpReply> refuseUntyped(const ecs_world_t *world, const HttpRequest &request, ecs_id_t id) {
    if (ecs_get_type_info(world, id) != nullptr) return std::nullopt;
    return failure(request, 400, "component " + quoted(idText(world, id)) + " is not a type");
}

HttpReply setValueReply(ecs_world_t *world, const HttpRequest &request, const ComponentTarget &target,
                        const std::string &text) {
    if (auto refusal = refuseUntyped(world, request, target.id)) return *refusal;
    if (!setValue(world, target.entity, target.id, text)) {
        return failure(request, 400, "invalid value for component " + quoted(idText(world, target.id)));
    }
    return emptyReply();
}

// Whether PUT /entity can create every missing element of `path`: none may be empty,
// and "#<index>" names an entity only if it exists. Checked before anything is made,
// so a path that fails halfway leaves no parents behind.
bool isCreatablePath(const ecs_world_t *world, std::string_view path) {
    if (path.empty()) return false;
    bool exists = true;
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find('/', start);
        const std::string_view element = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (element.empty()) return false;
        if (exists) exists = lookupRestPath(world, path.substr(0, end)) != 0;
        if (!exists && element.front() == '#') return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

} // namespace

HttpReply getEntity(ecs_world_t *world, const HttpRequest &request, std::string_view path) {
    const ecs_entity_t entity = lookupRestPath(world, path);
    if (entity == 0) return entityNotFound(request, path);
    EntityJsonOptions options;
    options.values = option(request, "values", true);
    options.entityId = option(request, "entity_id", false);
    options.fullPaths = option(request, "full_paths", true);
    options.builtin = option(request, "builtin", false);
    options.inherited = option(request, "inherited", false);
    options.typeInfo = option(request, "type_info", false);
    options.matches = option(request, "matches", false);
    options.doc = option(request, "doc", false);
    // refs=* lists every relationship's sources, refs=<rel> one relationship's.
    const std::string *refs = request.param("refs");
    options.refs = refs != nullptr && !refs->empty() && *refs != "false";
    if (options.refs && *refs != "*" && *refs != "true") {
        options.refsRelation = ecs_lookup(world, refs->c_str());
        if (options.refsRelation == 0) return failure(request, 400, "unresolved relationship " + quoted(*refs));
    }
    return jsonReply(entityJson(world, entity, options));
}

HttpReply putEntity(ecs_world_t *world, const HttpRequest &request, std::string_view path) {
    const std::string text(path);
    const ecs_entity_t entity =
        isCreatablePath(world, path) ? ecs_new_from_path_w_sep(world, 0, text.c_str(), "/", nullptr) : 0;
    if (entity == 0) return failure(request, 400, "invalid entity path " + quoted(path));
    JsonWriter json;
    json.beginObject().key("id").string(std::to_string(entityIndex(entity))).endObject();
    return jsonReply(json.take());
}

HttpReply deleteEntity(ecs_world_t *world, const HttpRequest &request, std::string_view path) {
    const ecs_entity_t entity = lookupRestPath(world, path);
    if (entity == 0) return entityNotFound(request, path);
    if (isBuiltinEntity(world, entity)) return failure(request, 403, "cannot delete builtin entity " + quoted(path));
    ecs_delete(world, entity);
    return emptyReply();
}

HttpReply getComponent(ecs_world_t *world, const HttpRequest &request, std::string_view path) {
    const ComponentTarget target = componentTarget(world, request, path);
    if (target.refusal) return *target.refusal;
    if (auto refusal = refuseUntyped(world, request, target.id)) return *refusal;
    if (!ecs_has_id(world, target.entity, target.id)) {
        return failure(request, 404,
                       "entity " + quoted(path) + " has no component " + quoted(idText(world, target.id)));
    }
    const void *value = isReflected(target.id) ? ecs_get_id(world, target.entity, target.id) : nullptr;
    if (value == nullptr) return emptyReply();
    JsonWriter json;
    writeValue(json, target.id, value);
    return jsonReply(json.take());
}

HttpReply putComponent(ecs_world_t *world, const HttpRequest &request, std::string_view path) {
    const ComponentTarget target = componentTarget(world, request, path);
    if (target.refusal) return *target.refusal;
    if (const std::string *value = request.param("value")) return setValueReply(world, request, target, *value);
    ecs_add_id(world, target.entity, target.id);
    // The world refuses some additions (a pair that would make a cycle).
    if (!ecs_owns_id(world, target.entity, target.id)) {
        return failure(request, 400, "cannot add " + quoted(idText(world, target.id)) + " to entity " + quoted(path));
    }
    return emptyReply();
}

HttpReply deleteComponent(ecs_world_t *world, const HttpRequest &request, std::string_view path) {
    const ComponentTarget target = componentTarget(world, request, path, true);
    if (target.refusal) return *target.refusal;
    ecs_remove_id(world, target.entity, target.id);
    // The world keeps the Component record of a type that entities still use.
    if (ecs_owns_id(world, target.entity, target.id)) {
        return failure(request, 400,
                       "cannot remove " + quoted(idText(world, target.id)) + " from entity " + quoted(path));
    }
    return emptyReply();
}

HttpReply putToggle(ecs_world_t *world, const HttpRequest &request, std::string_view path) {
    const ecs_entity_t entity = lookupRestPath(world, path);
    if (entity == 0) return entityNotFound(request, path);
    const bool enable = option(request, "enable", true);
    const std::string *component = request.param("component");
    if (component == nullptr) {
        ecs_enable(world, entity, enable);
        return emptyReply();
    }
    // A component is toggled on its own, never by disabling the whole entity.
    const ecs_id_t id = parseComponentId(world, *component);
    if (id == 0) return failure(request, 400, "unresolved component " + quoted(*component));
    const ecs_entity_t type = ECS_IS_PAIR(id) ? ecs_get_alive(world, ECS_PAIR_FIRST(id)) : id;
    if (!ecs_has_id(world, type, EcsCanToggle)) {
        return failure(request, 400, "cannot toggle component " + quoted(*component));
    }
    // The world keeps no per-component enabled state, so a toggleable component is
    // refused rather than pretended to be toggled.
    return failure(request, 501, "toggling component " + quoted(*component) + " is not supported");
}

} // namespace ecs::rest
