/*
 * Builds the JSON reply for a query. planFields decides once which fields carry values, have
 * wildcard ids, come from another source or may be unset, and that plan steers both the
 * description sections and every result. queryJson writes the optional field_info, query_info and
 * type_info sections first. It then iterates the query, skipping `offset` result rows and stopping
 * after `limit`, and writeResult emits one object per row with the entity's name, the query
 * variables, and either its table composition or its fields. All text goes through one JsonWriter,
 * whose scratch buffer the append helpers are given.
 */
#include "query_json.h"

#include <algorithm>
#include <array>
#include <vector>

#include "component_values.h"
#include "doc_json.h"
#include "entity_json.h"
#include "id_text.h"

namespace ecs::rest {
namespace {

// A term is a predicate when its first element, with the reference flag bits masked off, is the
// equality or match predicate. Such terms name no component, so they never get values, matched ids
// or sources.
bool isPredicate(const ecs_term_t &term) {
    const ecs_entity_t first = term.first.id & ~EcsTermRefFlags;
    return first == EcsPredEq || first == EcsPredMatch;
}

// True only for the $this variable: the ref must carry the variable flag and its id, flags
// removed, must be EcsThis. A fixed entity with that id does not count.
bool isThis(const ecs_term_ref_t &ref) {
    return (ref.id & EcsIsVariable) != 0 && (ref.id & ~EcsTermRefFlags) == EcsThis;
}

// What the reply shows of each field, decided once per query.
struct FieldPlan {
    std::array<bool, FLECS_TERM_COUNT_MAX> data{};     // carries a value to show
    std::array<bool, FLECS_TERM_COUNT_MAX> variable{}; // its id has a wildcard or variable
    // The any* flags are ORs over all fields and decide whether writeFields emits each array at
    // all. When one is set, that array still has one entry per field.
    bool anyData = false;
    bool anyConditional = false; // a term that may be unset: optional or negated
    bool anyVariableId = false;
    bool anyOtherSource = false;
};

// A field carries data only if it is not a predicate, not InOutNone, not negated, and its id has
// type info. For example, `!Position` gives data false and anyConditional true, and a tag with no
// type info gives data false.
FieldPlan planFields(const ecs_world_t *world, const ecs_query_t *query) {
    FieldPlan plan;
    for (std::int8_t f = 0; f < query->field_count; ++f) {
        const ecs_term_t &term = query->terms[f];
        const bool predicate = isPredicate(term);
        plan.data[f] = !predicate && term.inout != EcsInOutNone && term.oper != EcsNot &&
                       ecs_get_type_info(world, term.id) != nullptr;
        // Wildcard ids are the ones whose matched id can differ per result, so only these fields
        // get an entry in "ids".
        plan.variable[f] = !predicate && ecs_id_is_wildcard(term.id);
        plan.anyData |= plan.data[f];
        plan.anyConditional |= term.oper == EcsOptional || term.oper == EcsNot;
        plan.anyVariableId |= plan.variable[f];
        // A field counts as coming from elsewhere when its source is not $this or when it may be
        // found by traversing up. For example, `Position(self|up)` on $this sets anyOtherSource
        // even if most rows match on self.
        plan.anyOtherSource |= !predicate && (!isThis(term.src) || (term.src.id & EcsUp) != 0);
    }
    return plan;
}

// Names follow the expression syntax; EcsInOutDefault and any unlisted value are written as
// "default".
const char *inoutName(std::int16_t inout) {
    switch (inout) {
    case EcsInOutNone: return "none";
    case EcsInOutFilter: return "filter";
    case EcsInOut: return "inout";
    case EcsIn: return "in";
    case EcsOut: return "out";
    default: return "default";
    }
}

// Any operator other than not, optional and or is written as "and".
const char *operName(std::int16_t oper) {
    switch (oper) {
    case EcsNot: return "not";
    case EcsOptional: return "optional";
    case EcsOr: return "or";
    default: return "and";
    }
}

// Entity 0 is written as "#0" and is never looked up for a path or symbol. The symbol key appears
// only when the entity has one.
void writeEntityRef(JsonWriter &json, const ecs_world_t *world, ecs_entity_t entity, bool fullPaths) {
    json.beginObject();
    json.key("entity").string(entity == 0 ? std::string("#0") : entityPath(world, entity, fullPaths));
    if (const char *symbol = entity != 0 ? ecs_get_symbol(world, entity) : nullptr) json.key("symbol").string(symbol);
    json.endObject();
}

// A fixed ref becomes an entity object, with the flags masked off. A variable ref becomes
// {"var":name}, and an unnamed variable is shown as "this".
void writeRef(JsonWriter &json, const ecs_world_t *world, const ecs_term_ref_t &ref, bool fullPaths) {
    if ((ref.id & EcsIsVariable) == 0) {
        writeEntityRef(json, world, ref.id & ~EcsTermRefFlags, fullPaths);
        return;
    }
    json.beginObject();
    json.key("var").string(ref.name != nullptr ? ref.name : "this");
    json.endObject();
}

// Where the term looks for its id, in the expression's words: ["self"], ["up"] or both.
void writeTraversalFlags(JsonWriter &json, const ecs_term_t &term) {
    json.key("flags").beginArray();
    if ((term.src.id & EcsSelf) != 0) json.string("self");
    if ((term.src.id & EcsUp) != 0) json.string("up");
    json.endArray();
}

// Only a fixed, nonzero first element is checked for the (OnInstantiate, Inherit) pair. A variable
// first element has no entity to ask.
bool canInherit(const ecs_world_t *world, const ecs_term_t &term) {
    const ecs_entity_t first = term.first.id & ~EcsTermRefFlags;
    return (term.first.id & EcsIsVariable) == 0 && first != 0 &&
           ecs_has_id(world, first, ecs_pair(EcsOnInstantiate, EcsInherit));
}

// Per term, writes its inout, value flag, operator, source, first element, the second element for
// pairs only, and the traversal flags. The traversed relationship is added only when up traversal
// is enabled. has_value reads the plan at term index t.
void writeQueryInfo(JsonWriter &json, const ecs_world_t *world, const ecs_query_t *query, const FieldPlan &plan,
                    bool fullPaths) {
    json.key("query_info").beginObject();
    json.key("vars").beginArray();
    for (std::int8_t v = 0; v < query->var_count; ++v) json.string(query->vars[v]);
    json.endArray();
    json.key("terms").beginArray();
    for (std::int8_t t = 0; t < query->term_count; ++t) {
        const ecs_term_t &term = query->terms[t];
        json.beginObject();
        json.key("inout").string(inoutName(term.inout));
        json.key("has_value").boolean(plan.data[t]);
        if (canInherit(world, term)) json.key("can_inherit").boolean(true);
        json.key("oper").string(operName(term.oper));
        json.key("src");
        writeRef(json, world, term.src, fullPaths);
        json.key("first");
        writeRef(json, world, term.first, fullPaths);
        if (ECS_IS_PAIR(term.id)) {
            json.key("second");
            writeRef(json, world, term.second, fullPaths);
        }
        writeTraversalFlags(json, term);
        if ((term.src.id & EcsUp) != 0) {
            json.key("trav");
            writeEntityRef(json, world, term.trav, fullPaths);
        }
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

void writeFieldInfo(JsonWriter &json, const ecs_world_t *world, const ecs_query_t *query, const FieldPlan &plan,
                    bool fullPaths) {
    json.key("field_info").beginArray();
    for (std::int8_t f = 0; f < query->field_count; ++f) {
        const ecs_term_t &term = query->terms[f];
        json.beginObject();
        json.key("id").string(idText(world, term.id, fullPaths));
        if (plan.data[f]) {
            // Only value-carrying fields get a type. ecs_get_typeid resolves the id to the entity
            // of its data type, which for a pair may be either element.
            const ecs_entity_t type = ecs_get_typeid(world, term.id);
            json.key("type").string(entityPath(world, type, fullPaths));
            if (const char *symbol = ecs_get_symbol(world, type)) json.key("symbol").string(symbol);
        }
        if (term.oper == EcsOptional) json.key("optional").boolean(true);
        if (term.oper == EcsNot) json.key("not").boolean(true);
        // ChildOf is the relationship whose targets exclude each other: one parent.
        if (ECS_IS_PAIR(term.id) && ECS_PAIR_FIRST(term.id) == static_cast<std::uint32_t>(EcsChildOf))
            json.key("exclusive").boolean(true);
        json.endObject();
    }
    json.endArray();
}

// A plain id is written as one string. A pair becomes a two-element array of its first and second
// element texts, each rendered on its own with the same fullPaths setting.
void writeMatchedId(JsonWriter &json, const ecs_world_t *world, ecs_id_t id, bool fullPaths) {
    if (!ECS_IS_PAIR(id)) {
        json.string(appendIdText(json.scratch(), world, id, fullPaths));
        return;
    }
    json.beginArray();
    json.string(appendIdText(json.scratch(), world, ECS_PAIR_FIRST(id), fullPaths));
    json.string(appendIdText(json.scratch(), world, ECS_PAIR_SECOND(id), fullPaths));
    json.endArray();
}

// The fields of one entity (row `row` of the iterator's current result).
void writeFields(JsonWriter &json, const ecs_world_t *world, const ecs_iter_t &it, std::int32_t row,
                 const FieldPlan &plan, const QueryJsonOptions &options) {
    // Each array below has exactly one entry per field, so a client can index them by field
    // number. Slots with nothing to show hold 0 rather than being left out.
    const std::int8_t count = it.field_count;
    json.key("fields").beginObject();
    if (plan.anyConditional) {
        json.key("is_set").beginArray();
        for (std::int8_t f = 0; f < count; ++f) json.boolean(ecs_field_is_set(&it, f));
        json.endArray();
    }
    if (plan.anyVariableId) {
        json.key("ids").beginArray();
        for (std::int8_t f = 0; f < count; ++f) {
            // The matched id is shown only for wildcard fields that were set. Other fields hold 0,
            // because their id is the term's own and field_info already lists it.
            if (plan.variable[f] && ecs_field_is_set(&it, f)) {
                writeMatchedId(json, world, ecs_field_id(&it, f), options.fullPaths);
            } else {
                json.number(0);
            }
        }
        json.endArray();
    }
    if (plan.anyOtherSource) {
        json.key("sources").beginArray();
        for (std::int8_t f = 0; f < count; ++f) {
            // An unset field gets source 0 without asking for its source, and a field matched on
            // the entity itself also reads 0 from ecs_field_src. Both are written as the number 0.
            const ecs_entity_t source = ecs_field_is_set(&it, f) ? ecs_field_src(&it, f) : 0;
            if (source != 0) {
                json.string(appendEntityPath(json.scratch(), world, source, options.fullPaths));
            } else {
                json.number(0);
            }
        }
        json.endArray();
    }
    if (options.values && plan.anyData) {
        json.key("values").beginArray();
        for (std::int8_t f = 0; f < count; ++f) {
            const ecs_id_t id = ecs_field_id(&it, f);
            const auto *base = static_cast<const char *>(it.ptrs[f]);
            // 0 stands for any value that cannot be shown: the field carries no data, is unset,
            // has no pointer, or its type has no reflection data.
            if (!plan.data[f] || !ecs_field_is_set(&it, f) || base == nullptr || !isReflected(id)) {
                json.number(0);
                continue;
            }
            // A field matched on the entity itself points at the first row's value.
            const std::size_t stride = ecs_field_is_self(&it, f) ? ecs_field_size(&it, f) : 0;
            // For example, row 3 of a self field of size 8 reads base+24. A shared field has
            // stride 0, so every row reads the single value at base.
            writeValue(json, id, base + stride * static_cast<std::size_t>(row));
        }
        json.endArray();
    }
    json.endObject();
}

void writeResult(JsonWriter &json, const ecs_world_t *world, const ecs_query_t *query, ecs_iter_t &it, std::int32_t row,
                 const FieldPlan &plan, const QueryJsonOptions &options) {
    json.beginObject();
    // it.count is 0 for results that have no $this entity. In that case no parent, name, id or doc
    // is written, only vars and fields.
    if (it.count > 0) {
        const ecs_entity_t entity = it.entities[row];
        if (const ecs_entity_t parent = ecs_get_parent(world, entity))
            json.key("parent").string(appendEntityPath(json.scratch(), world, parent));
        json.key("name").string(appendEntityLabel(json.scratch(), world, entity));
        if (options.entityIds) json.key("id").number(entityIndex(entity));
        if (options.doc) writeDoc(json, world, entity);
    }
    // Variable 0 is $this, already shown as the entity, so listing starts at index 1. A variable
    // with no value reads 0 and is shown as "*".
    if (query->var_count > 1) {
        json.key("vars").beginObject();
        for (std::int8_t v = 1; v < query->var_count; ++v) {
            const ecs_entity_t value = ecs_iter_get_var(&it, v);
            json.key(query->vars[v])
                .string(value != 0 ? entityPath(world, value, options.fullPaths) : std::string("*"));
        }
        json.endObject();
    }
    // table replaces fields: the entity's whole composition is shown, using the same values and
    // fullPaths settings. For an entity-less result that object is simply left without it.
    if (options.table) {
        EntityJsonOptions composition;
        composition.values = options.values;
        composition.fullPaths = options.fullPaths;
        if (it.count > 0) writeComposition(json, world, it.entities[row], composition);
    } else if (options.fields) {
        writeFields(json, world, it, row, plan, options);
    }
    json.endObject();
}

// The types of the fields that carry values, each once.
void writeFieldTypeInfo(JsonWriter &json, const ecs_world_t *world, const ecs_query_t *query, const FieldPlan &plan,
                        bool fullPaths) {
    // A linear search keeps each id once, in field order. The field count is bounded by
    // FLECS_TERM_COUNT_MAX, so the quadratic cost stays small.
    std::vector<ecs_id_t> types;
    for (std::int8_t f = 0; f < query->field_count; ++f) {
        const ecs_id_t id = query->terms[f].id;
        if (plan.data[f] && std::ranges::find(types, id) == types.end()) types.push_back(id);
    }
    writeTypeInfos(json, world, types, fullPaths);
}

} // namespace

std::string queryJson(const ecs_world_t *world, const ecs_query_t *query, const QueryJsonOptions &options) {
    const FieldPlan plan = planFields(world, query);
    JsonWriter json;
    json.beginObject();
    if (options.fieldInfo) writeFieldInfo(json, world, query, plan, options.fullPaths);
    if (options.queryInfo) writeQueryInfo(json, world, query, plan, options.fullPaths);
    if (options.typeInfo) writeFieldTypeInfo(json, world, query, plan, options.fullPaths);
    if (options.results) {
        json.key("results").beginArray();
        // seen counts every result row, including skipped ones, across all tables. For example,
        // offset 2 with limit 3 skips rows 0 and 1 and writes rows 2, 3 and 4.
        std::uint64_t seen = 0;
        std::uint64_t written = 0;
        ecs_iter_t it = ecs_query_iter(world, query);
        // A query with no terms yields an empty results array. Once the limit is reached the loop
        // stops before the iterator is exhausted, which is why ecs_iter_fini releases it below.
        while (query->term_count > 0 && written < options.limit && ecs_query_next(&it)) {
            // A query with no $this term gives results without entities: one each.
            const std::int32_t rows = it.count > 0 ? it.count : 1;
            for (std::int32_t row = 0; row < rows && written < options.limit; ++row) {
                if (seen++ < options.offset) continue;
                writeResult(json, world, query, it, row, plan, options);
                ++written;
            }
        }
        ecs_iter_fini(&it);
        json.endArray();
    }
    json.endObject();
    return json.take();
}

} // namespace ecs::rest
