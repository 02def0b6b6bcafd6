/*
 * Builds the JSON of one entity for REST replies. membersOf sorts the entity's type into tags,
 * pairs and components, where any id with type info, pairs included, counts as a component; the
 * write functions emit each group. The options choose which further sections appear: docs,
 * inherited ids per IsA base (found breadth first), type info, values, matching queries and
 * referring entities. writeMatches and writeRefs scan every table of the world, so their cost
 * grows with the world.
 */
#include "entity_json.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "../addon_api.h"
#include "component_values.h"
#include "doc_json.h"
#include "id_text.h"
#include "json_writer.h"

namespace ecs::rest {
namespace {

// Bases up to 16 IsA steps away are listed; one at depth 16 is not searched further.
constexpr int kMaxBaseDepth = 16; // as deep as the library itself follows IsA

// Without the builtin option, the name identifier and ChildOf pairs are hidden, since name and
// parent are shown separately.
bool isHidden(ecs_id_t id, const EntityJsonOptions &options) {
    if (options.builtin) return false;
    if (id == ecs_pair(ecs_id(EcsIdentifier), EcsName)) return true;
    return ECS_IS_PAIR(id) && ECS_PAIR_FIRST(id) == static_cast<std::uint32_t>(EcsChildOf);
}

// The ids of an entity sorted into the three groups a reply shows.
struct Members {
    std::vector<ecs_id_t> tags;
    std::vector<ecs_id_t> pairs;
    std::vector<ecs_id_t> components;

    bool empty() const { return tags.empty() && pairs.empty() && components.empty(); }
};

template <class Keep>
Members membersOf(const ecs_world_t *world, ecs_entity_t entity, const EntityJsonOptions &options, Keep keep) {
    Members members;
    const ecs_type_t *type = ecs_get_type(world, entity);
    for (std::int32_t i = 0; type != nullptr && i < type->count; ++i) {
        const ecs_id_t id = type->array[i];
        if (isHidden(id, options) || !keep(id)) continue;
        // Type info is checked first, so a pair that carries data goes under components, not
        // pairs.
        if (ecs_get_type_info(world, id) != nullptr) {
            members.components.push_back(id);
        } else if (ECS_IS_PAIR(id)) {
            members.pairs.push_back(id);
        } else {
            members.tags.push_back(id);
        }
    }
    return members;
}

void writeTags(JsonWriter &json, const ecs_world_t *world, const Members &members, bool fullPaths) {
    if (members.tags.empty()) return;
    json.key("tags").beginArray();
    for (ecs_id_t id : members.tags) json.string(appendIdText(json.scratch(), world, id, fullPaths));
    json.endArray();
}

// {"Rel":"Target"}, or {"Rel":["A","B"]} for several targets. The ids of a type are
// sorted, so the pairs of one relationship are next to each other.
void writePairs(JsonWriter &json, const ecs_world_t *world, const Members &members, bool fullPaths) {
    if (members.pairs.empty()) return;
    json.key("pairs").beginObject();
    const std::vector<ecs_id_t> &pairs = members.pairs;
    // Groups runs with the same relationship, relying on the sorted type. Example:
    // (Likes,A),(Likes,B),(Eats,C) give {"Likes":["A","B"],"Eats":"C"}; a single target is a bare
    // string.
    for (std::size_t i = 0; i < pairs.size();) {
        const std::uint32_t first = ECS_PAIR_FIRST(pairs[i]);
        std::size_t end = i;
        while (end < pairs.size() && ECS_PAIR_FIRST(pairs[end]) == first) ++end;
        json.key(appendIdText(json.scratch(), world, first, fullPaths));
        if (end - i > 1) json.beginArray();
        for (std::size_t k = i; k < end; ++k) json.string(appendIdText(json.scratch(), world, ECS_PAIR_SECOND(pairs[k]), fullPaths));
        if (end - i > 1) json.endArray();
        i = end;
    }
    json.endObject();
}

void writeComponents(JsonWriter &json, const ecs_world_t *world, ecs_entity_t source, const Members &members,
                     const EntityJsonOptions &options) {
    if (members.components.empty()) return;
    json.key("components").beginObject();
    for (ecs_id_t id : members.components) {
        json.key(appendIdText(json.scratch(), world, id, options.fullPaths));
        // Values appear only with the values option and for reflected ids; the rest show null.
        const void *value = options.values && isReflected(id) ? ecs_get_mut_id(world, source, id) : nullptr;
        if (value != nullptr) {
            writeValue(json, id, value);
        } else {
            json.null();
        }
    }
    json.endObject();
}

// The IsA bases, nearest first, each once, bases of bases included.
std::vector<ecs_entity_t> basesOf(const ecs_world_t *world, ecs_entity_t entity) {
    std::vector<ecs_entity_t> bases;
    // A breadth-first queue that grows while walked. The current entry is copied out before
    // emplace_back can reallocate. Skipping the entity itself and bases already seen ends cycles:
    // A IsA B, B IsA A gives just [B].
    std::vector<std::pair<ecs_entity_t, int>> pending{{entity, 0}};
    for (std::size_t next = 0; next < pending.size(); ++next) {
        const auto [current, depth] = pending[next];
        if (depth >= kMaxBaseDepth) continue;
        for (std::int32_t i = 0;; ++i) {
            const ecs_entity_t base = ecs_get_target(world, current, EcsIsA, i);
            if (base == 0) break;
            if (base == entity || std::ranges::find(bases, base) != bases.end()) continue;
            bases.push_back(base);
            pending.emplace_back(base, depth + 1);
        }
    }
    return bases;
}

// Per base: the type of what it holds, and what the entity takes from it without an
// own copy (tags, pairs and components the entity does not own).
void writeInherited(JsonWriter &json, const ecs_world_t *world, ecs_entity_t entity, const EntityJsonOptions &options) {
    const std::vector<ecs_entity_t> bases = basesOf(world, entity);
    if (bases.empty()) return;
    // Bases never show their name or ChildOf pairs as inherited, whatever the caller's builtin
    // option.
    EntityJsonOptions baseOptions = options;
    baseOptions.builtin = false;
    json.key("inherited").beginObject();
    for (ecs_entity_t base : bases) {
        json.key(appendEntityPath(json.scratch(), world, base, options.fullPaths)).beginObject();
        if (options.typeInfo) {
            const Members reached =
                membersOf(world, base, baseOptions, [&](ecs_id_t id) { return ecs_has_id(world, entity, id); });
            writeTypeInfos(json, world, reached.components, options.fullPaths);
        }
        // Ids the entity has but does not own, so a component the entity overrides is not listed;
        // an id reached through two bases appears under each.
        const Members shared = membersOf(world, base, baseOptions, [&](ecs_id_t id) {
            return ecs_has_id(world, entity, id) && !ecs_owns_id(world, entity, id);
        });
        writeTags(json, world, shared, options.fullPaths);
        writePairs(json, world, shared, options.fullPaths);
        // Values are read from the base, which holds them.
        writeComponents(json, world, base, shared, options);
        json.endObject();
    }
    json.endObject();
}

// The named queries and systems whose query matches the entity, in the order their
// entities' tables were created.
void writeMatches(JsonWriter &json, const ecs_world_t *world, ecs_entity_t entity, bool fullPaths) {
    json.key("matches").beginArray();
    // Only tables holding the (Poly, Query) pair contain query or system entities; all others are
    // skipped.
    const ecs_id_t owned = ecs_pair(ecs_id(EcsPoly), EcsQuery);
    const std::int32_t tables = ecs_world_table_count(world);
    for (std::int32_t t = 0; t < tables; ++t) {
        ecs_table_t *table = ecs_world_table_at(world, t);
        if (table == nullptr || !ecs_table_has_id(world, table, owned)) continue;
        const ecs_entity_t *entities = ecs_table_entities(table);
        for (std::int32_t row = 0; row < ecs_table_count(table); ++row) {
            const ecs_query_t *query = ecs_query_get(world, entities[row]);
            if (query == nullptr) continue;
            ecs_iter_t it;
            const bool matched = ecs_query_has(query, entity, &it);
            // The iterator is finalised whether or not the entity matched.
            ecs_iter_fini(&it);
            if (matched) json.string(appendEntityPath(json.scratch(), world, entities[row], fullPaths));
        }
    }
    json.endArray();
}

// {"Rel":["Source", ...]}: the entities holding a pair (Rel, entity), keyed by the
// relationship's own name; `only` keeps one relationship's.
void writeRefs(JsonWriter &json, const ecs_world_t *world, ecs_entity_t entity, ecs_entity_t only, bool fullPaths) {
    std::vector<std::pair<std::uint32_t, std::vector<ecs_entity_t>>> byRelation;
    const std::int32_t tables = ecs_world_table_count(world);
    for (std::int32_t t = 0; t < tables; ++t) {
        ecs_table_t *table = ecs_world_table_at(world, t);
        // Empty tables are skipped, so a relationship with no current holders is not listed.
        if (table == nullptr || ecs_table_count(table) == 0) continue;
        const ecs_type_t *type = ecs_table_get_type(table);
        for (std::int32_t i = 0; i < type->count; ++i) {
            const ecs_id_t id = type->array[i];
            // Targets are compared by entity index only, ignoring the generation.
            if (!ECS_IS_PAIR(id) || ECS_PAIR_SECOND(id) != entityIndex(entity)) continue;
            const std::uint32_t relation = ECS_PAIR_FIRST(id);
            if (only != 0 && relation != entityIndex(only)) continue;
            auto found = std::ranges::find(byRelation, relation, &decltype(byRelation)::value_type::first);
            if (found == byRelation.end()) found = byRelation.insert(found, {relation, {}});
            const ecs_entity_t *entities = ecs_table_entities(table);
            found->second.insert(found->second.end(), entities, entities + ecs_table_count(table));
        }
    }
    json.key("refs").beginObject();
    for (const auto &[relation, sources] : byRelation) {
        // The relationship's index is turned back into its live entity for the label; when none is
        // alive the key is "#<index>".
        const ecs_entity_t alive = ecs_get_alive(world, relation);
        json.key(alive != 0 ? entityLabel(world, alive) : "#" + std::to_string(relation)).beginArray();
        for (ecs_entity_t source : sources) json.string(appendEntityPath(json.scratch(), world, source, fullPaths));
        json.endArray();
    }
    json.endObject();
}

} // namespace

std::string entityJson(const ecs_world_t *world, ecs_entity_t entity, const EntityJsonOptions &options) {
    JsonWriter json;
    json.beginObject();
    if (const ecs_entity_t parent = ecs_get_parent(world, entity)) json.key("parent").string(appendEntityPath(json.scratch(), world, parent));
    json.key("name").string(appendEntityLabel(json.scratch(), world, entity));
    if (options.entityId) json.key("id").number(entityIndex(entity));
    if (options.doc) writeDoc(json, world, entity);

    const Members members = membersOf(world, entity, options, [](ecs_id_t) { return true; });
    writeTags(json, world, members, options.fullPaths);
    writePairs(json, world, members, options.fullPaths);
    if (options.inherited) writeInherited(json, world, entity, options);
    // Type info covers only the entity's own components; inherited ones get theirs in the
    // inherited section.
    if (options.typeInfo) writeTypeInfos(json, world, members.components, options.fullPaths);
    writeComponents(json, world, entity, members, options);
    if (options.matches) writeMatches(json, world, entity, options.fullPaths);
    if (options.refs) writeRefs(json, world, entity, options.refsRelation, options.fullPaths);
    json.endObject();
    return json.take();
}

void writeTypeInfos(JsonWriter &json, const ecs_world_t *world, const std::vector<ecs_id_t> &components,
                    bool fullPaths) {
    if (components.empty()) return;
    json.key("type_info").beginObject();
    for (ecs_id_t id : components) {
        json.key(appendIdText(json.scratch(), world, id, fullPaths));
        if (isReflected(id)) {
            writeTypeInfo(json, id);
        } else {
            // Unreflected components show 0 in place of member types.
            json.number(0);
        }
    }
    json.endObject();
}

// Writes keys without opening an object, so the caller must have one open.
void writeComposition(JsonWriter &json, const ecs_world_t *world, ecs_entity_t entity,
                      const EntityJsonOptions &options) {
    const Members members = membersOf(world, entity, options, [](ecs_id_t) { return true; });
    writeTags(json, world, members, options.fullPaths);
    writePairs(json, world, members, options.fullPaths);
    writeComponents(json, world, entity, members, options);
}

} // namespace ecs::rest
