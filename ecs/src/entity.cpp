// Structural changes and component access: add, remove, IsA instantiation, ensure,
// set, modified, get (owned or inherited), delete and clear.
#include "private.h"

#include <algorithm>

namespace ecs_impl {

static ecs_table_t *table_of(const ecs_world_t *world, const ecs_record_t *r) {
    // An entity still waiting outside every table is treated as if it were in the root table.
    return r->table ? r->table : world->root;
}

// With low_id, takes the first free index after the last component index and below
// FLECS_HI_COMPONENT_ID. Example: with last index 10, index 11 alive and index 12 free, the result
// is index 12, and the next search starts at 13. When that range is used up, a regular id is
// created.
ecs_entity_t new_entity(ecs_world_t *world, bool low_id) {
    ecs_entity_t e = 0;
    if (low_id) {
        for (uint32_t index = world->last_component_index + 1; index < FLECS_HI_COMPONENT_ID; index++) {
            ecs_record_t *r = world->entities.get_any(index);
            // An index whose record is alive (dense set) is skipped.
            if (r && r->dense) continue;
            e = world->entities.create_at(index);
            world->last_component_index = index;
            world->info.last_component_id = e;
            break;
        }
    }
    if (!e) e = world->entities.create();
    ecs_record_t *r = world->entities.get(e);
    // While deferred, a new entity waits outside every table so that no table being
    // iterated grows.
    if (world->defer_depth == 0) {
        r->row = table_append(world, world->root, e);
        r->table = world->root;
    } else {
        world->tableless.push_back(e);
    }
    return e;
}

// Calls on_remove (before) or on_add (after a move) for the data columns present in
// `table` but not in `other`.
static void call_hooks(ecs_world_t *world, ecs_table_t *table, int32_t row, const ecs_table_t *other,
                       bool on_add) {
    for (Column &c : table->columns) {
        // A column whose id the other table also has survives the move and gets no hook. With a
        // null `other`, every column gets one.
        if (other && table_type_index(other, c.id) >= 0) continue;
        // The world's current type info for the component is preferred; the column's own is used
        // when none is registered.
        const ecs_type_info_t *ti = type_info_of(world, c.ti->component);
        if (!ti) ti = c.ti;
        ecs_iter_action_t hook = on_add ? ti->hooks.on_add : ti->hooks.on_remove;
        if (!hook) continue;
        invoke_hook(world, hook, ti, table, row, c.id, c.data + (size_t)row * (size_t)c.size, 0);
    }
}

// Moves the entity's row from its current table to `dst`. on_remove hooks run on the old row while
// its values are still there, and on_add hooks run on the new row after the move.
void commit(ecs_world_t *world, ecs_entity_t entity, ecs_record_t *r, ecs_table_t *dst) {
    ecs_table_t *src = r->table;
    // Same table: nothing moves and no hooks run.
    if (src == dst) return;
    bool reindex = false;
    if (src && (src->flags & TableHasName)) {
        bool keeps_name = (dst->flags & TableHasName) != 0;
        // The name index entry stays when the name is kept under the same parent. It is removed
        // when the name goes away or the parent changes, and it is re-added after the move only in
        // the second case.
        if (!keeps_name || parent_of_table(world, src) != parent_of_table(world, dst)) {
            name_index_remove(world, entity, src, r->row);
            reindex = keeps_name;
        }
    }
    if (src) call_hooks(world, src, r->row, dst, false);
    table_move_row(world, entity, r, dst);
    call_hooks(world, dst, r->row, src, true);
    if (reindex) name_index_add(world, entity, dst, r->row);
    // Systems and phases (enabled or not) make up the pipeline.
    uint32_t flags = (src ? src->flags : 0) | dst->flags;
    if (flags & (TableHasSystem | TableIsPhase)) world->pipeline_dirty = true;
}

// True for ids an instance never gets from a base. These are the listed builtins, plus any id
// whose component (for a pair, its relationship) carries (OnInstantiate, DontInherit).
bool is_never_inherited(const ecs_world_t *world, ecs_id_t id) {
    // The world's own bookkeeping stays put even where a client stripped the trait.
    if (ECS_IS_PAIR(id)) {
        uint32_t first = ECS_PAIR_FIRST(id);
        if (first == (uint32_t)ecs_id(EcsIdentifier) || first == (uint32_t)EcsChildOf || first == (uint32_t)EcsIsA ||
            first == (uint32_t)ecs_id(EcsPoly))
            return true;
    } else if (id == EcsPrefab || id == EcsDisabled || id == ecs_id(EcsComponent) || id == EcsModule) {
        return true;
    }
    // A pair follows its relationship's trait.
    ecs_entity_t carrier = ECS_IS_PAIR(id) ? alive_or_zero(world, ECS_PAIR_FIRST(id)) : id;
    ecs_record_t *r = world->entities.get(carrier);
    return r && r->table && table_type_index(r->table, ecs_pair(EcsOnInstantiate, EcsDontInherit)) >= 0;
}

// Components with (OnInstantiate, Inherit) are shared through IsA instead of copied.
static bool is_inheritable(const ecs_world_t *world, ecs_id_t id) {
    ecs_entity_t component = ECS_IS_PAIR(id) ? alive_or_zero(world, ECS_PAIR_FIRST(id)) : id;
    ecs_record_t *r = world->entities.get(component);
    return r && r->table && table_type_index(r->table, ecs_pair(EcsOnInstantiate, EcsInherit)) >= 0;
}

// Searches the IsA bases depth first, in type order, for a component a base owns. The first hit
// wins, and `src_out` names the base that holds it. Bases deeper than 16 levels are not searched,
// which also ends cycles.
const void *get_inherited(const ecs_world_t *world, const ecs_table_t *table, ecs_id_t id, int depth,
                          ecs_entity_t *src_out) {
    if (depth > 16 || !(table->flags & TableHasIsA)) return nullptr;
    const ecs_id_t *begin = table->ids.data(), *end = begin + table->type.count;
    // The type is sorted, so (IsA, 0) lands on the first IsA pair and the IsA pairs follow one
    // another; the loop stops at the first id past them.
    for (const ecs_id_t *it = std::lower_bound(begin, end, ecs_pair(EcsIsA, 0)); it != end; ++it) {
        if (!ECS_IS_PAIR(*it) || ECS_PAIR_FIRST(*it) != (uint32_t)EcsIsA) break;
        ecs_entity_t base = alive_or_zero(world, ECS_PAIR_SECOND(*it));
        ecs_record_t *br = base ? world->entities.get(base) : nullptr;
        // A dead base, or one not yet in a table, is skipped.
        if (!br || !br->table) continue;
        int32_t col = table_column(br->table, id);
        if (col >= 0) {
            if (src_out) *src_out = base;
            return table_ptr(br->table, col, br->row);
        }
        const void *found = get_inherited(world, br->table, id, depth + 1, src_out);
        if (found) return found;
    }
    return nullptr;
}

// Same walk as get_inherited, but it only answers whether some base has the id, matched through
// ecs_table_has_id, and it scans the whole type rather than the sorted run.
static bool has_inherited(const ecs_world_t *world, const ecs_table_t *table, ecs_id_t id, int depth) {
    if (depth > 16 || !(table->flags & TableHasIsA)) return false;
    for (ecs_id_t pair : table->ids) {
        if (!ECS_IS_PAIR(pair) || ECS_PAIR_FIRST(pair) != (uint32_t)EcsIsA) continue;
        ecs_entity_t base = alive_or_zero(world, ECS_PAIR_SECOND(pair));
        ecs_record_t *br = base ? world->entities.get(base) : nullptr;
        if (!br || !br->table) continue;
        if (ecs_table_has_id(world, br->table, id)) return true;
        if (has_inherited(world, br->table, id, depth + 1)) return true;
    }
    return false;
}

// Would `entity` reach `target` following `rel` from `target`? (cycle check)
static bool reaches(const ecs_world_t *world, ecs_entity_t from, ecs_entity_t target, ecs_entity_t rel) {
    // ChildOf has one target per entity, so its chain is followed step by step, up to 256 steps.
    // Any other relationship branches into every target recursively.
    ecs_entity_t cur = from;
    for (int depth = 0; cur && depth < 256; depth++) {
        if (cur == target) return true;
        if (rel == EcsChildOf) {
            cur = ecs_get_target(world, cur, EcsChildOf, 0);
        } else {
            ecs_record_t *r = world->entities.get(cur);
            if (!r || !r->table) return false;
            for (ecs_id_t id : r->table->ids) {
                if (ECS_IS_PAIR(id) && ECS_PAIR_FIRST(id) == (uint32_t)rel) {
                    ecs_entity_t next = alive_or_zero(world, ECS_PAIR_SECOND(id));
                    if (next && reaches(world, next, target, rel)) return true;
                }
            }
            // Every target was tried without reaching `target`.
            return false;
        }
    }
    return false;
}

// Adding (IsA, base): the instance gets its own copy of each of the base's
// components it does not have yet; the rest of the base stays reachable through get.
static void add_isa(ecs_world_t *world, ecs_entity_t entity, ecs_record_t *r, ecs_entity_t base) {
    ecs_table_t *src = table_of(world, r);
    ecs_id_t pair = ecs_pair(EcsIsA, base);
    // Nothing happens when the entity already has this IsA pair.
    if (table_type_index(src, pair) >= 0) return;
    std::vector<ecs_id_t> ids(src->ids.begin(), src->ids.end());
    ids.push_back(pair);
    ecs_record_t *br = world->entities.get(base);
    if (br && br->table) {
        for (ecs_id_t id : br->table->ids) {
            // Skipped ids: those never inherited, those shared from the base instead of copied,
            // and those the entity already has, whose values stay as they are.
            if (is_never_inherited(world, id) || is_inheritable(world, id)) continue;
            if (table_type_index(src, id) >= 0) continue;
            ids.push_back(id);
        }
    }
    // Table types must be sorted and free of duplicates before a table is looked up.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ecs_table_t *dst = table_find_or_create(world, ids.data(), (int32_t)ids.size());
    // A single move adds the pair and every copied component, so the on_add hooks run in one pass.
    commit(world, entity, r, dst);

    // The base's record is looked up again because the hooks run by commit may have changed the
    // world.
    br = world->entities.get(base);
    if (!br || !br->table) return;
    for (Column &c : dst->columns) {
        // Only columns that are new to the entity receive the base's value.
        if (table_type_index(src, c.id) >= 0) continue;
        int32_t bcol = table_column(br->table, c.id);
        if (bcol < 0) continue;
        const ecs_type_info_t *ti = type_info_of(world, c.ti->component);
        if (!ti) ti = c.ti;
        // Types that forbid copying, such as Poly, keep their constructed value.
        if (ti->hooks.flags & ECS_TYPE_HOOK_COPY_ILLEGAL) continue;
        void *dst_ptr = table_ptr(dst, dst->column_of[(size_t)c.type_index], r->row);
        value_copy(ti, dst_ptr, table_ptr(br->table, bcol, br->row));
        // Each copied value triggers on_set, as a set would.
        if (ti->hooks.on_set) invoke_hook(world, ti->hooks.on_set, ti, dst, r->row, c.id, dst_ptr, 0);
    }
}

void add_id_now(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    ecs_record_t *r = world->entities.get(entity);
    if (!r) return;
    if (!ecs_id_is_valid(world, id)) {
        log_error("cannot add invalid id %llx", (unsigned long long)id);
        return;
    }
    if (ECS_IS_PAIR(id)) {
        ecs_entity_t first = alive_or_zero(world, ECS_PAIR_FIRST(id));
        ecs_entity_t second = alive_or_zero(world, ECS_PAIR_SECOND(id));
        // For an acyclic relationship, adding (R, second) is refused when following R from second
        // already leads back to the entity. Example: if B is ChildOf A, adding (ChildOf, B) to A
        // finds A on B's parent chain.
        if (is_acyclic(first) && reaches(world, second, entity, first)) {
            log_error("cannot add a pair that makes a cycle");
            return;
        }
        // IsA takes its own path, which copies the base's components.
        if (first == EcsIsA) {
            add_isa(world, entity, r, second);
            return;
        }
    }
    // Any other id takes one step in the table graph from the current table.
    ecs_table_t *dst = table_traverse_add(world, table_of(world, r), id);
    commit(world, entity, r, dst);
}

static bool component_in_use(const ecs_world_t *world, ecs_entity_t entity) {
    return type_info_of(world, entity) && ecs_id_in_use(world, entity);
}

void remove_id_now(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    ecs_record_t *r = world->entities.get(entity);
    if (!r || !r->table) return;
    ecs_table_t *dst = table_traverse_remove(world, r->table, id);
    if (dst == r->table) return;
    // Moving the entity out of tables flagged as holding Component means its type info is dropped
    // afterwards.
    bool drops_component = (r->table->flags & TableHasComponent) && !(dst->flags & TableHasComponent);
    if (drops_component) {
        // Column sizes come from the component record; it stays while tables use it.
        if (component_in_use(world, entity)) {
            log_error("cannot remove Component from a component in use");
            return;
        }
    }
    commit(world, entity, r, dst);
    // Type info is dropped only after the move, so the commit's hooks still find it.
    if (drops_component) type_info_drop(world, entity);
}

// Returns a pointer to the entity's own value, adding the id first when it is missing. Null when
// the entity is not alive, when the id is a tag with no column, or when the add was refused.
void *ensure_now(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    ecs_record_t *r = world->entities.get(entity);
    if (!r) return nullptr;
    if (r->table) {
        int32_t col = table_column(r->table, id);
        if (col >= 0) return table_ptr(r->table, col, r->row);
    }
    add_id_now(world, entity, id);
    // The record is read again because adding runs hooks that can change the world.
    r = world->entities.get(entity);
    if (!r || !r->table) return nullptr;
    int32_t col = table_column(r->table, id);
    return col >= 0 ? table_ptr(r->table, col, r->row) : nullptr;
}

// Runs on_set only. Nothing happens for a missing id, a tag, or a type without that hook.
void modified_now(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    ecs_record_t *r = world->entities.get(entity);
    if (!r || !r->table) return;
    int32_t col = table_column(r->table, id);
    if (col < 0) return;
    const ecs_type_info_t *ti = type_info_of(world, r->table->columns[(size_t)col].ti->component);
    if (ti && ti->hooks.on_set)
        invoke_hook(world, ti->hooks.on_set, ti, r->table, r->row, id, table_ptr(r->table, col, r->row), 0);
}

// Moves every entity of `table` to the table without the ids `drop` selects.
template <typename Drop>
static void strip_table(ecs_world_t *world, ecs_table_t *table, Drop drop) {
    std::vector<ecs_id_t> ids;
    for (ecs_id_t id : table->ids)
        if (!drop(id)) ids.push_back(id);
    // When no id is dropped, there is nothing to move.
    if (ids.size() == table->ids.size()) return;
    ecs_table_t *dst = table_find_or_create(world, ids.data(), (int32_t)ids.size());
    // Each commit takes the last row out of the table, so the count falls until the table is
    // empty. A row without a live record ends the loop, since it would never leave.
    while (table->count > 0) {
        ecs_entity_t e = table->entities[table->count - 1];
        ecs_record_t *r = world->entities.get(e);
        if (!r) break;
        commit(world, e, r, dst);
    }
}

// Copies the table list so callers can move entities while walking it.
static std::vector<ecs_table_t *> tables_of(const ecs_world_t *world, ecs_id_t id) {
    std::vector<ecs_table_t *> result;
    if (IdRecord *idr = idr_get(world, id))
        for (const TableRecord &tr : idr->tables) result.push_back(tr.table);
    return result;
}

// A table counts as alive while the world's table vector still holds it at its own id. This
// catches tables retired earlier in the same delete.
static bool table_alive(const ecs_world_t *world, const ecs_table_t *table) {
    return table->id < world->tables.size() && world->tables[table->id] == table;
}

// Children are deleted first. Next, every table using the entity as an id, relationship or target
// hands its entities to the table without those ids. Then the entity's own row is deleted, with
// its hooks. Last, emptied tables and id records are retired.
void delete_now(ecs_world_t *world, ecs_entity_t entity) {
    ecs_record_t *r = world->entities.get(entity);
    if (!r) return;
    if (r->flags & RecordProtected) {
        log_error("cannot delete builtin entity %u", (uint32_t)entity);
        return;
    }
    // An entity already being deleted, reached again through its children or hooks, is left to the
    // first call.
    if (r->flags & RecordDeleting) return;
    r->flags |= RecordDeleting;
    // A deleted entity no longer waits to join the root table when the defer ends.
    tableless_forget(world, entity);
    uint32_t index = (uint32_t)entity;

    // Children go with their parent.
    std::vector<ecs_entity_t> children;
    // Children are gathered before any of them is deleted, since each delete moves rows out of
    // these tables.
    for (ecs_table_t *t : tables_of(world, ecs_pair(EcsChildOf, entity)))
        children.insert(children.end(), t->entities, t->entities + t->count);
    for (ecs_entity_t child : children) delete_now(world, child);

    // Pairs that target the entity, and the entity used as an id, leave every table.
    auto refers = [index](ecs_id_t id) {
        // Example, for index 42: (ChildOf, 42), (42, X) and the plain id 42 refer to it. An id
        // whose low bits are 42 but which carries flag bits does not.
        if (ECS_IS_PAIR(id)) return ECS_PAIR_FIRST(id) == index || ECS_PAIR_SECOND(id) == index;
        return (uint32_t)id == index && !(id & ECS_ID_FLAGS_MASK);
    };
    // The three lists can name one table more than once. Sorting and removing duplicates means
    // each table's entities move only once.
    std::vector<ecs_table_t *> affected = tables_of(world, ecs_pair(EcsWildcard, entity));
    for (ecs_table_t *t : tables_of(world, ecs_pair(entity, EcsWildcard))) affected.push_back(t);
    for (ecs_table_t *t : tables_of(world, entity)) affected.push_back(t);
    std::sort(affected.begin(), affected.end());
    affected.erase(std::unique(affected.begin(), affected.end()), affected.end());
    // The entity's own table is left for last, so its own row goes with its values.
    for (ecs_table_t *t : affected) {
        if (!table_alive(world, t)) continue;
        // Rows are copied first, since each commit changes the table's entity array.
        std::vector<ecs_entity_t> rows(t->entities, t->entities + t->count);
        std::vector<ecs_id_t> ids;
        for (ecs_id_t id : t->ids)
            if (!refers(id)) ids.push_back(id);
        ecs_table_t *dst = table_find_or_create(world, ids.data(), (int32_t)ids.size());
        for (ecs_entity_t e : rows) {
            if (e == entity) continue;
            ecs_record_t *er = world->entities.get(e);
            // An entity that has already left this table, for example through a hook, is not moved
            // again.
            if (er && er->table == t) commit(world, e, er, dst);
        }
    }

    // The entity's own row: hooks, name, values.
    r = world->entities.get(entity);
    if (r && r->table) {
        ecs_table_t *t = r->table;
        // on_remove hooks run for every column while the values are still in place. The record is
        // read again afterwards because the hooks may have changed it.
        call_hooks(world, t, r->row, nullptr, false);
        r = world->entities.get(entity);
        t = r->table;
        if (t->flags & TableHasName) name_index_remove(world, entity, t, r->row);
        if (t->flags & TableHasSystem) world->pipeline_dirty = true;
        // The row is deleted together with its values, and the record stays tableless until it is
        // removed below.
        table_delete_row(world, t, r->row, true);
        r->table = nullptr;
    }

    // Tables that still name the entity can never be reached again: retire them.
    for (ecs_table_t *t : affected) {
        // Only affected tables that ended up empty are retired; a table still holding entities
        // stays.
        if (table_alive(world, t) && t->count == 0) table_retire(world, t);
    }
    // Id records that refer to the entity and no longer hold any table are removed, followed by
    // the entity's own id record and its type info.
    std::vector<ecs_id_t> dead_ids;
    for (auto &kv : world->idrs)
        if (refers(kv.first) && kv.second->tables.empty()) dead_ids.push_back(kv.first);
    for (ecs_id_t id : dead_ids) idr_remove(world, id);
    idr_remove(world, entity);
    type_info_drop(world, entity);
    // Typed slots naming the entity are reset to 0, so the typed interface registers the type
    // again if it is used later.
    for (ecs_entity_t &cached : world->cpp_type_ids)
        if (cached == entity) cached = 0;
    // The entity index entry goes last, so every step above could still look the entity up.
    world->entities.remove(entity);
}

// Removes every id from the entity but keeps it alive. A component whose id is still in use keeps
// its Component record, so the tables with its columns keep a size.
void clear_now(ecs_world_t *world, ecs_entity_t entity) {
    ecs_record_t *r = world->entities.get(entity);
    if (!r || !r->table) return;
    ecs_table_t *dst = world->root;
    if (component_in_use(world, entity)) {
        ecs_id_t keep = ecs_id(EcsComponent);
        dst = table_find_or_create(world, &keep, 1);
    }
    commit(world, entity, r, dst);
}

} // namespace ecs_impl

using namespace ecs_impl;

// ---- Public interface -----------------------------------------------------------

ecs_entity_t ecs_new(ecs_world_t *world) { return new_entity(world, false); }
ecs_entity_t ecs_new_low_id(ecs_world_t *world) { return new_entity(world, true); }

ecs_entity_t ecs_new_w_id(ecs_world_t *world, ecs_id_t id) {
    // Created straight into the root table, or left tableless while deferred, and then given the
    // id, which may itself be deferred.
    ecs_entity_t e = new_entity(world, false);
    ecs_add_id(world, e, id);
    return e;
}

bool ecs_is_alive(const ecs_world_t *world, ecs_entity_t entity) {
    // 0 is never alive.
    return entity && world->entities.get(entity) != nullptr;
}
bool ecs_is_valid(const ecs_world_t *world, ecs_entity_t entity) { return ecs_is_alive(world, entity); }
bool ecs_exists(const ecs_world_t *world, ecs_entity_t entity) {
    // Looks only at the index, so the check ignores which generation the given id carries.
    ecs_record_t *r = world->entities.get_any((uint32_t)entity);
    return r && r->dense != 0;
}

// Returns the id with its flag bits stripped when it is alive. Otherwise returns the id currently
// alive at that index, which may be another generation or 0.
ecs_entity_t ecs_get_alive(const ecs_world_t *world, ecs_entity_t entity) {
    if (!entity) return 0;
    if (world->entities.get(entity)) return entity & ~ECS_ID_FLAGS_MASK;
    return world->entities.current((uint32_t)entity);
}

// Revives an exact id at its index, straight into the root table. This is refused when another
// generation of that index is alive.
void ecs_make_alive(ecs_world_t *world, ecs_entity_t entity) {
    if (!entity || world->entities.get(entity)) return;
    if (world->entities.current((uint32_t)entity)) {
        log_error("cannot make %llx alive: its index is in use", (unsigned long long)entity);
        return;
    }
    ecs_entity_t e = world->entities.create_at(entity);
    ecs_record_t *r = world->entities.get(e);
    r->row = table_append(world, world->root, e);
    r->table = world->root;
}

void ecs_delete(ecs_world_t *world, ecs_entity_t entity) {
    // While deferred, the delete is queued and the entity stays readable until the flush.
    if (world->defer_depth > 0) {
        defer_op(world, CmdKind::Delete, entity, 0);
        return;
    }
    delete_now(world, entity);
}

void ecs_clear(ecs_world_t *world, ecs_entity_t entity) {
    if (world->defer_depth > 0) {
        defer_op(world, CmdKind::Clear, entity, 0);
        return;
    }
    clear_now(world, entity);
}

void ecs_add_id(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    if (world->defer_depth > 0) {
        // A deferred ChildOf add also hands the parent to tableless_parent right away, before the
        // Add itself is queued.
        if (ECS_IS_PAIR(id) && ECS_PAIR_FIRST(id) == (uint32_t)EcsChildOf)
            tableless_parent(world, entity, alive_or_zero(world, ECS_PAIR_SECOND(id)));
        defer_op(world, CmdKind::Add, entity, id);
        return;
    }
    add_id_now(world, entity, id);
}

void ecs_remove_id(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    if (world->defer_depth > 0) {
        defer_op(world, CmdKind::Remove, entity, id);
        return;
    }
    remove_id_now(world, entity, id);
}

bool ecs_owns_id(const ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    ecs_record_t *r = world->entities.get(entity);
    if (!r || !r->table) return false;
    // Ids below FLECS_HI_COMPONENT_ID are answered from the table's low_map, and all others
    // through ecs_table_has_id. Ids a base holds do not count as owned.
    if (id < FLECS_HI_COMPONENT_ID) return r->table->low_map[id] != 0;
    return ecs_table_has_id(world, r->table, id);
}

bool ecs_has_id(const ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    ecs_record_t *r = world->entities.get(entity);
    if (!r || !r->table) return false;
    if (ecs_table_has_id(world, r->table, id)) return true;
    // Unlike ecs_get_id, any id a base has counts, whether it is shared or copied, unless it is
    // never inherited.
    if (is_never_inherited(world, id)) return false;
    return has_inherited(world, r->table, id, 0);
}

const void *ecs_get_id(const ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    ecs_record_t *r = world->entities.get(entity);
    if (!r || !r->table) return nullptr;
    int32_t col = table_column(r->table, id);
    if (col >= 0) return table_ptr(r->table, col, r->row);
    // Only a component shared through IsA is read from a base; an instance that lacks
    // its own copy of any other component reads nothing, although it has it.
    if (!(r->table->flags & TableHasIsA) || !is_inheritable(world, id) || is_never_inherited(world, id)) return nullptr;
    return get_inherited(world, r->table, id, 0, nullptr);
}

// Returns only the entity's own value: nothing is read from a base and nothing is added.
void *ecs_get_mut_id(const ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    ecs_record_t *r = world->entities.get(entity);
    if (!r || !r->table) return nullptr;
    int32_t col = table_column(r->table, id);
    return col >= 0 ? table_ptr(r->table, col, r->row) : nullptr;
}

// While deferred, a component the entity owns (and keeps once the queue is applied)
// is written in place: later reads and writes in the same frame see the value.
static void *owned_kept(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    void *owned = ecs_get_mut_id(world, entity, id);
    return owned && defer_keeps(world, entity, id) ? owned : nullptr;
}

// While deferred, an owned component that survives the queue is returned in place. Otherwise a
// default-constructed value is queued as Ensure and returned, to be moved in at the flush. A tag,
// a dead entity or an invalid id gives null.
void *ecs_ensure_id(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    if (world->defer_depth > 0) {
        if (void *owned = owned_kept(world, entity, id)) return owned;
        const ecs_type_info_t *ti = id_type_info(world, id);
        if (!ti || !world->entities.get(entity) || !ecs_id_is_valid(world, id)) return nullptr;
        return defer_value(world, CmdKind::Ensure, entity, id, ti);
    }
    return ensure_now(world, entity, id);
}

void ecs_modified_id(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    if (world->defer_depth > 0) {
        defer_op(world, CmdKind::Modified, entity, id);
        return;
    }
    modified_now(world, entity, id);
}

// The name and symbol pairs, which set_value routes through ecs_set_name and ecs_set_symbol
// instead of storing them directly.
static bool is_identifier(ecs_id_t id) {
    return id == ecs_pair(ecs_id(EcsIdentifier), EcsName) || id == ecs_pair(ecs_id(EcsIdentifier), EcsSymbol);
}

static void assign(const ecs_type_info_t *ti, void *dst, void *src, bool move) {
    if (move)
        value_move(ti, dst, src);
    else
        value_copy(ti, dst, src);
}

// Copies or moves *ptr into the component. `size` must equal the registered size. A mismatch, an
// id without type info, or a null ptr is logged and ignored.
static void set_value(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id, size_t size, void *ptr,
                      bool move) {
    const ecs_type_info_t *ti = id_type_info(world, id);
    if (!ti || (size_t)ti->size != size || !ptr) {
        log_error("cannot set %llx: not a component of that size", (unsigned long long)id);
        return;
    }
    if (is_identifier(id)) {
        const char *value = static_cast<const EcsIdentifier *>(ptr)->value;
        ecs_entity_t kind = (ecs_entity_t)ECS_PAIR_SECOND(id);
        if (kind == EcsName)
            ecs_set_name(world, entity, value);
        else
            ecs_set_symbol(world, entity, value);
        return;
    }
    // Replacing a Poly value frees the query or system it held, which the frame may
    // be running: that waits for the end of the frame.
    bool replaces_poly = ECS_IS_PAIR(id) && ECS_PAIR_FIRST(id) == (uint32_t)ecs_id(EcsPoly);
    if (world->defer_depth > 0) {
        // An owned value that survives the queue is overwritten at once, and a queued Modified
        // makes on_set run at the flush.
        if (void *owned = replaces_poly ? nullptr : owned_kept(world, entity, id)) {
            assign(ti, owned, ptr, move);
            defer_op(world, CmdKind::Modified, entity, id);
            return;
        }
        if (!world->entities.get(entity) || !ecs_id_is_valid(world, id)) return;
        // The value is queued without type info, so defer_value leaves the memory raw for the copy
        // or move construction below. The type info is recorded only afterwards, so release
        // destroys the value only once it exists.
        void *value = defer_value(world, CmdKind::Set, entity, id, nullptr);
        if (move)
            value_move_ctor(ti, value, ptr);
        else
            value_copy_ctor(ti, value, ptr);
        world->cmds.back().ti = ti;
        return;
    }
    // Immediate path: add the id if missing, assign the value, then run on_set.
    void *dst = ensure_now(world, entity, id);
    if (!dst) return;
    assign(ti, dst, ptr, move);
    modified_now(world, entity, id);
}

void ecs_set_id(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id, size_t size, const void *ptr) {
    set_value(world, entity, id, size, const_cast<void *>(ptr), false);
}

void ecs_set_id_move(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id, size_t size, void *ptr) {
    set_value(world, entity, id, size, ptr, true);
}

void ecs_enable(ecs_world_t *world, ecs_entity_t entity, bool enabled) {
    // Disabling means adding or removing the Disabled tag, deferred like any other add or remove.
    if (enabled)
        ecs_remove_id(world, entity, EcsDisabled);
    else
        ecs_add_id(world, entity, EcsDisabled);
}

// Returns the target of the index-th pair of `rel`, or of any pair for the wildcard, counting in
// type order. Example: with (R, 5) and (R, 9) in the type, index 1 gives 9 and index 2 gives 0.
ecs_entity_t ecs_get_target(const ecs_world_t *world, ecs_entity_t entity, ecs_entity_t rel, int32_t index) {
    ecs_record_t *r = world->entities.get(entity);
    if (!r || !r->table || index < 0) return 0;
    const std::vector<ecs_id_t> &ids = r->table->ids;
    if (rel == EcsWildcard) {
        int32_t found = 0;
        for (ecs_id_t id : ids) {
            if (ECS_IS_PAIR(id) && found++ == index) return alive_or_zero(world, ECS_PAIR_SECOND(id));
        }
        return 0;
    }
    // A type is sorted, so the pairs of one relationship stand together.
    auto first = std::lower_bound(ids.begin(), ids.end(), ecs_pair(rel, 0));
    // An index past the end of the type gives 0; an index past the run of `rel` pairs fails the
    // check below.
    if (ids.end() - first <= index) return 0;
    const ecs_id_t id = first[index];
    return ECS_IS_PAIR(id) && ECS_PAIR_FIRST(id) == (uint32_t)rel ? alive_or_zero(world, ECS_PAIR_SECOND(id)) : 0;
}

ecs_entity_t ecs_get_parent(const ecs_world_t *world, ecs_entity_t entity) {
    return ecs_get_target(world, entity, EcsChildOf, 0);
}

const ecs_type_t *ecs_get_type(const ecs_world_t *world, ecs_entity_t entity) {
    ecs_record_t *r = world->entities.get(entity);
    // Null for a dead entity or for one not yet in a table.
    return r && r->table ? &r->table->type : nullptr;
}

ecs_table_t *ecs_get_table(const ecs_world_t *world, ecs_entity_t entity) {
    ecs_record_t *r = world->entities.get(entity);
    return r ? r->table : nullptr;
}

ecs_record_t *ecs_record_find(const ecs_world_t *world, ecs_entity_t entity) {
    return world->entities.get(entity);
}

bool ecs_commit(ecs_world_t *world, ecs_entity_t entity, ecs_record_t *record, ecs_table_t *table,
                const ecs_type_t *added, const ecs_type_t *removed) {
    // Moves the entity straight to `table`, or to the root table when it is null. While deferred,
    // the move is queued instead as one add per `added` id and one remove per `removed` id, and
    // `table` is not used.
    if (!table) table = world->root;
    if (world->defer_depth > 0) {
        for (int32_t i = 0; added && i < added->count; i++) ecs_add_id(world, entity, added->array[i]);
        for (int32_t i = 0; removed && i < removed->count; i++) ecs_remove_id(world, entity, removed->array[i]);
        return true;
    }
    ecs_record_t *r = record ? record : world->entities.get(entity);
    // The entity itself must be alive, even when a record is passed in.
    if (!r || !world->entities.get(entity)) return false;
    commit(world, entity, r, table);
    return true;
}

ecs_entities_t ecs_get_entities(const ecs_world_t *world) {
    ecs_entities_t result;
    result.ids = world->entities.alive_ids();
    result.count = world->entities.alive_count();
    // alive_count equals count because only living ids are listed.
    result.alive_count = result.count;
    return result;
}

bool flecs_is_builtin(const ecs_world_t *world, ecs_entity_t entity) {
    ecs_record_t *r = world->entities.get(entity);
    // An entity is builtin when its record is protected, and delete_now refuses to delete such an
    // entity.
    return r && (r->flags & RecordProtected);
}
