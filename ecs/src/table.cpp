// Archetype tables: storage of rows, cached add/remove edges, creation and retirement.
#include "private.h"

#include <algorithm>
#include <new>

namespace ecs_impl {

// The key is the raw bytes of the id array, so the same sorted sequence of ids always maps to the
// same table.
static std::string type_key(const ecs_id_t *ids, int32_t count) {
    return std::string(reinterpret_cast<const char *>(ids), sizeof(ecs_id_t) * (size_t)count);
}

// Alignment 0 is treated as 1. The memory is raw and unconstructed.
static uint8_t *column_alloc(const ecs_type_info_t *ti, int32_t capacity) {
    size_t align = ti->alignment > 0 ? (size_t)ti->alignment : 1;
    return static_cast<uint8_t *>(
        ::operator new((size_t)ti->size * (size_t)capacity, std::align_val_t(align)));
}

// Must pass the same alignment that column_alloc used for the aligned delete to match.
static void column_free(const ecs_type_info_t *ti, uint8_t *data) {
    if (!data) return;
    size_t align = ti->alignment > 0 ? (size_t)ti->alignment : 1;
    ::operator delete(data, std::align_val_t(align));
}

// Flags are derived once from the ids at table creation. Any (Poly, X) pair sets TableHasSystem,
// not just (Poly, System).
static uint32_t compute_flags(const ecs_table_t *table) {
    uint32_t flags = 0;
    for (ecs_id_t id : table->ids) {
        if (id == ecs_pair(ecs_id(EcsIdentifier), EcsName)) flags |= TableHasName;
        if (ECS_IS_PAIR(id)) {
            uint32_t first = ECS_PAIR_FIRST(id);
            if (first == (uint32_t)EcsChildOf) flags |= TableHasChildOf;
            if (first == (uint32_t)EcsIsA) flags |= TableHasIsA;
            if (first == (uint32_t)ecs_id(EcsPoly)) flags |= TableHasSystem;
        } else {
            if (id == EcsPrefab) flags |= TableIsPrefab;
            if (id == EcsDisabled) flags |= TableIsDisabled;
            if (id == EcsSystem) flags |= TableHasSystem;
            if (id == ecs_id(EcsComponent)) flags |= TableHasComponent;
            if (id == EcsPhase) flags |= TableIsPhase;
        }
    }
    return flags;
}

// ids must be sorted, because table_type_index binary-searches them and the traverse functions
// insert in sorted order. An identical id set returns the existing table.
ecs_table_t *table_find_or_create(ecs_world_t *world, const ecs_id_t *ids, int32_t count) {
    std::string key = type_key(ids, count);
    auto it = world->table_map.find(key);
    if (it != world->table_map.end()) return it->second;

    auto *table = new ecs_table_t();
    // The id is the table's index in world->tables. Retired tables leave a null slot, so ids are
    // never reused.
    table->id = (uint32_t)world->tables.size();
    table->ids.assign(ids, ids + count);
    // type.array points into the ids vector, which must not be resized after this.
    table->type.array = table->ids.data();
    table->type.count = count;
    std::memset(table->low_map, 0, sizeof(table->low_map));
    // column_of maps a type index to a column index, with -1 for ids without data.
    table->column_of.resize((size_t)count, -1);
    for (int32_t i = 0; i < count; i++) {
        ecs_id_t id = ids[i];
        const ecs_type_info_t *ti = id_type_info(world, id);
        if (ti) {
            Column c;
            c.ti = ti;
            c.id = id;
            c.size = ti->size;
            c.type_index = (int16_t)i;
            table->column_of[(size_t)i] = (int16_t)table->columns.size();
            table->columns.push_back(c);
            // low_map holds the column index plus one for low ids, -1 for a low id present without
            // data, and 0 for absent. Example: a low id that becomes the third data column stores
            // 3.
            if (id < FLECS_HI_COMPONENT_ID) table->low_map[id] = (int16_t)table->columns.size();
        } else if (id < FLECS_HI_COMPONENT_ID) {
            table->low_map[id] = -1;
        }
    }
    table->flags = compute_flags(table);
    world->tables.push_back(table);
    world->table_map.emplace(std::move(key), table);
    world->info.table_count++;
    // The id records and queries are told about the table only after it is fully built and
    // registered.
    idr_register_table(world, table);
    query_on_table_created(world, table);
    return table;
}

// Binary search over the sorted ids, giving the type index or -1.
int32_t table_type_index(const ecs_table_t *table, ecs_id_t id) {
    const ecs_id_t *begin = table->ids.data();
    const ecs_id_t *end = begin + table->type.count;
    const ecs_id_t *it = std::lower_bound(begin, end, id);
    if (it == end || *it != id) return -1;
    return (int32_t)(it - begin);
}

// Cached edges answer repeat lookups. If the id is an exclusive relationship pair, every existing
// pair with the same relationship is dropped. Example: adding (R, B) to a table with (R, A), where
// R is exclusive, yields a table with (R, B) but not (R, A).
ecs_table_t *table_traverse_add(ecs_world_t *world, ecs_table_t *table, ecs_id_t id) {
    auto edge = table->add_edges.find(id);
    if (edge != table->add_edges.end()) return edge->second;
    // Adding an id the table already has returns the same table, and this is not cached as an
    // edge.
    if (table_type_index(table, id) >= 0) return table;

    std::vector<ecs_id_t> ids;
    ids.reserve((size_t)table->type.count + 1);
    bool replaces = false;
    for (ecs_id_t existing : table->ids) {
        if (ECS_IS_PAIR(id) && ECS_IS_PAIR(existing) && ECS_PAIR_FIRST(existing) == ECS_PAIR_FIRST(id) &&
            is_exclusive(ECS_PAIR_FIRST(id))) {
            replaces = true;
            continue;
        }
        ids.push_back(existing);
    }
    ids.insert(std::lower_bound(ids.begin(), ids.end(), id), id);
    ecs_table_t *dst = table_find_or_create(world, ids.data(), (int32_t)ids.size());
    table->add_edges[id] = dst;
    // No reverse edge is stored after a replacement, because removing the id from dst must not
    // lead back to a table that still has the replaced pair.
    if (!replaces) dst->remove_edges[id] = table;
    return dst;
}

// id may be a wildcard, in which case every matching id is removed at once.
ecs_table_t *table_traverse_remove(ecs_world_t *world, ecs_table_t *table, ecs_id_t id) {
    auto edge = table->remove_edges.find(id);
    if (edge != table->remove_edges.end()) return edge->second;

    std::vector<ecs_id_t> ids;
    ids.reserve((size_t)table->type.count);
    bool removed = false;
    for (ecs_id_t existing : table->ids) {
        if (id_matches(id, existing)) {
            removed = true;
            continue;
        }
        ids.push_back(existing);
    }
    // If nothing matched, the table is returned unchanged and no edge is cached.
    if (!removed) return table;
    ecs_table_t *dst = table_find_or_create(world, ids.data(), (int32_t)ids.size());
    table->remove_edges[id] = dst;
    // A wildcard gets no reverse add edge, since adding a wildcard is not the inverse of removing
    // the ids it matched.
    if (!ecs_id_is_wildcard(id)) dst->add_edges[id] = table;
    return dst;
}

// Capacity doubles, starting at 4, and is raised to at least min_capacity. Example: a full table
// of 4 grows to 8.
static void table_grow(ecs_table_t *table, int32_t min_capacity) {
    int32_t capacity = table->capacity ? table->capacity * 2 : 4;
    if (capacity < min_capacity) capacity = min_capacity;
    auto *entities = new ecs_entity_t[(size_t)capacity];
    if (table->count) std::memcpy(entities, table->entities, sizeof(ecs_entity_t) * (size_t)table->count);
    delete[] table->entities;
    table->entities = entities;
    for (Column &c : table->columns) {
        uint8_t *data = column_alloc(c.ti, capacity);
        // Existing rows are moved into the new block. The sources are left destroyed, so
        // column_free only releases the memory.
        if (table->count) value_ctor_move_dtor(c.ti, data, c.data, table->count);
        column_free(c.ti, c.data);
        c.data = data;
    }
    table->capacity = capacity;
}

// Only the entity slot is written. The new row's column values are unconstructed, and the caller
// must construct them, as table_move_row does.
int32_t table_append(ecs_world_t *, ecs_table_t *table, ecs_entity_t entity) {
    if (table->count == table->capacity) table_grow(table, table->count + 1);
    int32_t row = table->count++;
    table->entities[row] = entity;
    return row;
}

// Swap-remove: the last row is moved into the hole and its entity's record is repointed. Pass
// destruct false when the caller has already moved or destroyed the row's values.
void table_delete_row(ecs_world_t *world, ecs_table_t *table, int32_t row, bool destruct) {
    int32_t last = table->count - 1;
    if (destruct) {
        for (Column &c : table->columns) value_dtor(c.ti, c.data + (size_t)row * (size_t)c.size, 1);
    }
    if (row != last) {
        for (Column &c : table->columns) {
            value_ctor_move_dtor(c.ti, c.data + (size_t)row * (size_t)c.size,
                                 c.data + (size_t)last * (size_t)c.size, 1);
        }
        ecs_entity_t moved = table->entities[last];
        table->entities[row] = moved;
        ecs_record_t *r = world->entities.get(moved);
        if (r) r->row = row;
    }
    table->count--;
}

// Merges the two column lists, which are both in id order because ids are sorted and columns are
// appended in type order. Source columns absent from dst are destroyed, shared ones are moved, and
// new ones are constructed. src is null for an entity without a table.
void table_move_row(ecs_world_t *world, ecs_entity_t entity, ecs_record_t *r, ecs_table_t *dst) {
    ecs_table_t *src = r->table;
    int32_t src_row = r->row;
    int32_t dst_row = table_append(world, dst, entity);
    size_t i_src = 0, n_src = src ? src->columns.size() : 0;
    for (Column &dc : dst->columns) {
        void *dst_ptr = dc.data + (size_t)dst_row * (size_t)dc.size;
        while (i_src < n_src && src->columns[i_src].id < dc.id) {
            Column &sc = src->columns[i_src++];
            value_dtor(sc.ti, sc.data + (size_t)src_row * (size_t)sc.size, 1);
        }
        if (i_src < n_src && src->columns[i_src].id == dc.id) {
            Column &sc = src->columns[i_src++];
            value_ctor_move_dtor(dc.ti, dst_ptr, sc.data + (size_t)src_row * (size_t)sc.size, 1);
        } else {
            value_ctor(dc.ti, dst_ptr, 1);
        }
    }
    while (i_src < n_src) {
        Column &sc = src->columns[i_src++];
        value_dtor(sc.ti, sc.data + (size_t)src_row * (size_t)sc.size, 1);
    }
    // Every source value was moved or destroyed above, so the row is removed without destructing.
    if (src) table_delete_row(world, src, src_row, false);
    r->table = dst;
    r->row = dst_row;
}

// Destroys the live values of each column, then frees the memory and the table.
void table_free(ecs_world_t *, ecs_table_t *table) {
    for (Column &c : table->columns) {
        if (table->count) value_dtor(c.ti, c.data, table->count);
        column_free(c.ti, c.data);
    }
    delete[] table->entities;
    delete table;
}

// The root table is never retired. The slot is nulled, and every add and remove edge pointing at
// this table is erased, so no traversal can return it after it is freed.
void table_retire(ecs_world_t *world, ecs_table_t *table) {
    if (table == world->root) return;
    world->table_map.erase(type_key(table->ids.data(), table->type.count));
    world->tables[table->id] = nullptr;
    world->info.table_count--;
    idr_unregister_table(world, table);
    query_on_table_deleted(world, table);
    for (ecs_table_t *other : world->tables) {
        if (!other) continue;
        for (auto *edges : {&other->add_edges, &other->remove_edges}) {
            for (auto it = edges->begin(); it != edges->end();) {
                if (it->second == table)
                    it = edges->erase(it);
                else
                    ++it;
            }
        }
    }
    table_free(world, table);
}

} // namespace ecs_impl

using namespace ecs_impl;

const ecs_type_t *ecs_table_get_type(const ecs_table_t *table) { return table ? &table->type : nullptr; }
int32_t ecs_table_count(const ecs_table_t *table) { return table ? table->count : 0; }
const ecs_entity_t *ecs_table_entities(const ecs_table_t *table) { return table ? table->entities : nullptr; }

bool ecs_table_has_id(const ecs_world_t *, const ecs_table_t *table, ecs_id_t id) {
    if (!table) return false;
    if (ecs_id_is_wildcard(id)) {
        for (ecs_id_t existing : table->ids)
            if (id_matches(id, existing)) return true;
        return false;
    }
    return table_type_index(table, id) >= 0;
}

ecs_table_t *ecs_table_add_id(ecs_world_t *world, ecs_table_t *table, ecs_id_t id) {
    // A null table stands for the root table.
    if (!table) table = world->root;
    // Adding an invalid id leaves the table unchanged.
    if (!ecs_id_is_valid(world, id)) return table;
    return table_traverse_add(world, table, id);
}

ecs_table_t *ecs_table_remove_id(ecs_world_t *world, ecs_table_t *table, ecs_id_t id) {
    if (!table) table = world->root;
    return table_traverse_remove(world, table, id);
}

int32_t ecs_world_table_count(const ecs_world_t *world) { return (int32_t)world->tables.size(); }

// Returns nullptr for an out-of-range index or a retired table's slot.
ecs_table_t *ecs_world_table_at(const ecs_world_t *world, int32_t index) {
    if (index < 0 || (size_t)index >= world->tables.size()) return nullptr;
    return world->tables[(size_t)index];
}
