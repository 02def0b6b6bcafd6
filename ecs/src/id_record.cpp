// The id index: for each id (and wildcard pair) the tables that hold it.
#include "private.h"

#include <algorithm>

namespace ecs_impl {

// Ids below FLECS_HI_COMPONENT_ID go in the low_idr array and the rest go in the idrs map. Each
// record is allocated on the heap and stays until idr_remove or idr_free_all deletes it.
IdRecord *idr_ensure(ecs_world_t *world, ecs_id_t id) {
    IdRecord *idr = idr_get(world, id);
    if (idr) return idr;
    idr = new IdRecord();
    idr->id = id;
    if (id < FLECS_HI_COMPONENT_ID)
        world->low_idr[id] = idr;
    else
        world->idrs[id] = idr;
    return idr;
}

void idr_remove(ecs_world_t *world, ecs_id_t id) {
    IdRecord *idr = idr_get(world, id);
    // A record that still lists tables is kept, so only an unused id loses its record.
    if (!idr || !idr->tables.empty()) return;
    if (id < FLECS_HI_COMPONENT_ID)
        world->low_idr[id] = nullptr;
    else
        world->idrs.erase(id);
    delete idr;
}

static void add_record(ecs_world_t *world, ecs_id_t id, ecs_table_t *table, int16_t index,
                       int16_t column) {
    IdRecord *idr = idr_ensure(world, id);
    // When the same table adds the same id again, the count of its last entry grows and the first
    // index and column are kept. For example, (R,A) and (R,B) both add to (R,*). This works
    // because a table's ids are all registered together, so that table is still the last entry.
    if (!idr->tables.empty() && idr->tables.back().table == table) {
        idr->tables.back().count++;
        return;
    }
    idr->tables.push_back(TableRecord{table, index, 1, column});
}

void idr_register_table(ecs_world_t *world, ecs_table_t *table) {
    for (int32_t i = 0; i < table->type.count; i++) {
        ecs_id_t id = table->ids[(size_t)i];
        int16_t column = table->column_of[(size_t)i];
        add_record(world, id, table, (int16_t)i, column);
        // A pair is also indexed under its two wildcard forms: (ChildOf,P) goes under (ChildOf,*)
        // and (*,P).
        if (ECS_IS_PAIR(id)) {
            add_record(world, ecs_pair(ECS_PAIR_FIRST(id), EcsWildcard), table, (int16_t)i, column);
            add_record(world, ecs_pair(EcsWildcard, ECS_PAIR_SECOND(id)), table, (int16_t)i, column);
        }
    }
}

static void remove_record(ecs_world_t *world, ecs_id_t id, ecs_table_t *table) {
    IdRecord *idr = idr_get(world, id);
    if (!idr) return;
    auto &v = idr->tables;
    // Drops every entry for the table but leaves the IdRecord in place, even when it ends up
    // empty.
    v.erase(std::remove_if(v.begin(), v.end(), [&](const TableRecord &tr) { return tr.table == table; }),
            v.end());
}

void idr_unregister_table(ecs_world_t *world, ecs_table_t *table) {
    for (int32_t i = 0; i < table->type.count; i++) {
        ecs_id_t id = table->ids[(size_t)i];
        remove_record(world, id, table);
        if (ECS_IS_PAIR(id)) {
            remove_record(world, ecs_pair(ECS_PAIR_FIRST(id), EcsWildcard), table);
            remove_record(world, ecs_pair(EcsWildcard, ECS_PAIR_SECOND(id)), table);
        }
    }
}

// Deletes every record in both stores, whether or not it still lists tables.
void idr_free_all(ecs_world_t *world) {
    for (auto &idr : world->low_idr) {
        delete idr;
        idr = nullptr;
    }
    for (auto &kv : world->idrs) delete kv.second;
    world->idrs.clear();
}

} // namespace ecs_impl
