// Support for the typed interface: per-type id slots, registration by name and the
// one-move insert.
#include "private.h"

#include <atomic>

using namespace ecs_impl;

// Process-wide counter that hands each typed component a slot index shared by all worlds; being
// atomic, two threads never get the same index.
static std::atomic<int32_t> next_type_index{0};

int32_t flecs_cpp_type_index_next() { return next_type_index.fetch_add(1); }

ecs_entity_t flecs_cpp_type_id(const ecs_world_t *world, int32_t index) {
    // Each world keeps its own id per slot. A slot past the end of the world's vector reads as 0,
    // meaning not registered.
    if ((size_t)index >= world->cpp_type_ids.size()) return 0;
    return world->cpp_type_ids[(size_t)index];
}

void flecs_cpp_type_id_set(ecs_world_t *world, int32_t index, ecs_entity_t id) {
    // Grows the vector with zero entries, so slots between the old end and `index` read as
    // unregistered.
    if ((size_t)index >= world->cpp_type_ids.size()) world->cpp_type_ids.resize((size_t)index + 1, 0);
    world->cpp_type_ids[(size_t)index] = id;
}

// Registration takes an existing root entity of the type's name as the type; a type
// with fields, or an explicit registration, gets a Component record.
ecs_entity_t flecs_cpp_component_register(ecs_world_t *world, const char *name, ecs_size_t size,
                                          ecs_size_t alignment, bool explicit_registration,
                                          const ecs_type_hooks_t *hooks) {
    // Looks the name up from the root with "::" as separator. When nothing is found, the entity is
    // created by that name with a low id.
    ecs_entity_t e = ecs_lookup_path_w_sep(world, 0, name, "::", "::", false);
    if (!e) {
        ecs_entity_desc_t desc{};
        desc.name = name;
        desc.sep = "::";
        desc.root_sep = "::";
        desc.use_low_id = true;
        e = ecs_entity_init(world, &desc);
        if (!e) return 0;
    }
    if (!ecs_get_symbol(world, e)) ecs_set_symbol(world, e, name);
    // A type already used in tables as a tag is not given a size afterwards. The entity is
    // returned without type info or a Component record.
    if (size > 0 && !type_info_of(world, e)) {
        if (ecs_id_in_use(world, e)) {
            log_error("type '%s' is already used as a tag", name);
            return e;
        }
        type_info_set(world, e, size, alignment, hooks);
    }
    // The Component record is added once. component_on_set then checks it against the type info
    // registered just above.
    if ((size > 0 || explicit_registration) && !ecs_owns_id(world, e, ecs_id(EcsComponent))) {
        EcsComponent c{size, alignment};
        ecs_set_id(world, e, ecs_id(EcsComponent), sizeof(EcsComponent), &c);
    }
    return e;
}

void flecs_cpp_set_move(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id, size_t size, void *ptr) {
    ecs_set_id_move(world, entity, id, size, ptr);
}

// Outside deferred mode, all ids are added in one table move, found by walking the table graph
// from the entity's table. Hooks therefore see a single move rather than one per id. Pointers are
// then read from the final table, and an invalid id is skipped, so its pointer comes back null.
void flecs_cpp_insert(ecs_world_t *world, ecs_entity_t entity, int32_t count, const ecs_id_t *ids, void **ptrs) {
    ecs_record_t *r = world->entities.get(entity);
    // While deferred, or for an entity that is not alive, each id goes through ecs_ensure_id one
    // at a time.
    if (world->defer_depth > 0 || !r) {
        for (int32_t i = 0; i < count; i++) ptrs[i] = ecs_ensure_id(world, entity, ids[i]);
        return;
    }
    ecs_table_t *table = r->table ? r->table : world->root;
    for (int32_t i = 0; i < count; i++)
        if (ecs_id_is_valid(world, ids[i])) table = table_traverse_add(world, table, ids[i]);
    commit(world, entity, r, table);
    for (int32_t i = 0; i < count; i++) ptrs[i] = ecs_get_mut_id(world, entity, ids[i]);
}
