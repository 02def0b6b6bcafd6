// Component type information and the value operations built on its hooks.
// Storage scheme: values move between rows and tables with ctor_move_dtor (the source
// is left destroyed); a row is removed by destroying it and moving the table's last
// row into the hole with ctor_move_dtor. copy/move assign only on set and IsA copies.
#include "private.h"

namespace ecs_impl {

// For a plain id, the result is its own type info if it has size, and ids carrying flag bits have
// none. For a pair, the relationship's type is used if it has size, otherwise the target's.
// Example: (Likes, Position) with Likes a tag yields Position's info.
const ecs_type_info_t *id_type_info(const ecs_world_t *world, ecs_id_t id) {
    if (!ECS_IS_PAIR(id)) {
        if (id & ECS_ID_FLAGS_MASK) return nullptr;
        const ecs_type_info_t *ti = type_info_of(world, id);
        return ti && ti->size > 0 ? ti : nullptr;
    }
    // A dead or unknown relationship entity means the pair has no data.
    ecs_entity_t first = alive_or_zero(world, ECS_PAIR_FIRST(id));
    if (!first) return nullptr;
    const ecs_type_info_t *ti = type_info_of(world, first);
    if (ti && ti->size > 0) return ti;
    // A tag relationship takes its data from the target, except for the builtin
    // relationships, whose pairs never carry data.
    if (first == EcsIsA || first == EcsChildOf || first == EcsDependsOn ||
        first == EcsOnInstantiate)
        return nullptr;
    // The target must be alive too, or the pair has no data.
    ecs_entity_t second = alive_or_zero(world, ECS_PAIR_SECOND(id));
    if (!second) return nullptr;
    ti = type_info_of(world, second);
    return ti && ti->size > 0 ? ti : nullptr;
}

// Each call allocates a new record, copied from the old one, and pushes it to type_info_store
// without removing older records. Columns holding an earlier c.ti pointer keep a valid record that
// still carries the old hooks.
const ecs_type_info_t *type_info_set(ecs_world_t *world, ecs_entity_t component, ecs_size_t size,
                                     ecs_size_t alignment, const ecs_type_hooks_t *hooks) {
    auto ti = std::make_unique<ecs_type_info_t>();
    std::memset(ti.get(), 0, sizeof(ecs_type_info_t));
    const ecs_type_info_t *old = type_info_of(world, component);
    if (old) {
        *ti = *old;
    }
    ti->size = size;
    ti->alignment = alignment;
    ti->component = component;
    // With null hooks, the copied hooks (or zeros for a new component) are kept.
    if (hooks) ti->hooks = *hooks;
    const ecs_type_info_t *result = ti.get();
    uint32_t index = (uint32_t)component;
    // Low component ids use the flat array and the rest use the map.
    if (index < FLECS_HI_COMPONENT_ID)
        world->low_ti[index] = result;
    else
        world->type_infos[component] = result;
    world->type_info_store.push_back(std::move(ti));
    return result;
}

void type_info_drop(ecs_world_t *world, ecs_entity_t component) {
    uint32_t index = (uint32_t)component;
    // The low slot is cleared only while it still describes this component.
    if (index < FLECS_HI_COMPONENT_ID) {
        if (world->low_ti[index] && world->low_ti[index]->component == component)
            world->low_ti[index] = nullptr;
    } else {
        world->type_infos.erase(component);
    }
}

void value_ctor(const ecs_type_info_t *ti, void *ptr, int32_t count) {
    // Without a ctor, values are zero-filled.
    if (ti->hooks.ctor)
        ti->hooks.ctor(ptr, count, ti);
    else
        std::memset(ptr, 0, (size_t)ti->size * (size_t)count);
}

// Without a dtor, destruction does nothing.
void value_dtor(const ecs_type_info_t *ti, void *ptr, int32_t count) {
    if (ti->hooks.dtor) ti->hooks.dtor(ptr, count, ti);
}

// Copy assignment. The memcpy is skipped when dst and src are the same.
void value_copy(const ecs_type_info_t *ti, void *dst, const void *src) {
    if (ti->hooks.copy)
        ti->hooks.copy(dst, src, 1, ti);
    else if (dst != src)
        std::memcpy(dst, src, (size_t)ti->size);
}

// Copy construction into raw storage, so there is no self check.
void value_copy_ctor(const ecs_type_info_t *ti, void *dst, const void *src) {
    if (ti->hooks.copy_ctor)
        ti->hooks.copy_ctor(dst, src, 1, ti);
    else
        std::memcpy(dst, src, (size_t)ti->size);
}

void value_move(const ecs_type_info_t *ti, void *dst, void *src) {
    if (ti->hooks.move)
        ti->hooks.move(dst, src, 1, ti);
    else if (dst != src)
        std::memcpy(dst, src, (size_t)ti->size);
}

void value_move_ctor(const ecs_type_info_t *ti, void *dst, void *src) {
    if (ti->hooks.move_ctor)
        ti->hooks.move_ctor(dst, src, 1, ti);
    else
        std::memcpy(dst, src, (size_t)ti->size);
}

// Moves count values into raw storage and leaves the sources destroyed. The memcpy fallback treats
// the source bytes as gone.
void value_ctor_move_dtor(const ecs_type_info_t *ti, void *dst, void *src, int32_t count) {
    if (ti->hooks.ctor_move_dtor)
        ti->hooks.ctor_move_dtor(dst, src, count, ti);
    else
        std::memcpy(dst, src, (size_t)ti->size * (size_t)count);
}

// Builds a one-entity, one-field iterator on the stack for a single hook call. Its entity, size,
// id and pointer arrays are locals, valid only until the hook returns. offset is the row, and ctx
// and callback_ctx come from the type's hooks.
void invoke_hook(ecs_world_t *world, ecs_iter_action_t hook, const ecs_type_info_t *ti,
                 ecs_table_t *table, int32_t row, ecs_id_t id, void *ptr, ecs_entity_t event) {
    ecs_iter_t it;
    std::memset(&it, 0, sizeof(it));
    ecs_entity_t entity = table->entities[row];
    ecs_size_t size = ti->size;
    ecs_entity_t src = 0;
    ecs_id_t ids[1] = {id};
    void *ptrs[1] = {ptr};
    it.world = world;
    it.real_world = world;
    it.entities = &entity;
    it.sizes = &size;
    it.table = table;
    it.ids = ids;
    it.sources = &src;
    it.ptrs = ptrs;
    it.set_fields = 1;
    it.event = event;
    it.event_id = id;
    it.field_count = 1;
    it.offset = row;
    it.count = 1;
    it.ctx = ti->hooks.ctx;
    it.callback_ctx = ti->hooks.binding_ctx;
    hook(&it);
}

} // namespace ecs_impl

using namespace ecs_impl;

const ecs_type_info_t *ecs_get_type_info(const ecs_world_t *world, ecs_id_t id) {
    return id_type_info(world, id);
}

ecs_entity_t ecs_get_typeid(const ecs_world_t *world, ecs_id_t id) {
    const ecs_type_info_t *ti = id_type_info(world, id);
    return ti ? ti->component : 0;
}

const ecs_type_hooks_t *ecs_get_hooks_id(const ecs_world_t *world, ecs_entity_t component) {
    const ecs_type_info_t *ti = type_info_of(world, component);
    return ti ? &ti->hooks : nullptr;
}

// Has three outcomes. With no type info, it requires an EcsComponent with size above 0 and creates
// the info. A component in use with data gets a merge. Otherwise the hooks are replaced outright.
void ecs_set_hooks_id(ecs_world_t *world, ecs_entity_t component, const ecs_type_hooks_t *hooks) {
    const ecs_type_info_t *ti = type_info_of(world, component);
    if (!ti) {
        const EcsComponent *c = static_cast<const EcsComponent *>(
            ecs_get_id(world, component, ecs_id(EcsComponent)));
        if (!c || c->size <= 0) {
            log_error("cannot set hooks on '%u': not a component with data", (uint32_t)component);
            return;
        }
        type_info_set(world, component, c->size, c->alignment, hooks);
        return;
    }
    if (ecs_id_in_use(world, component) && ti->size > 0) {
        // Tables already hold values built with the old hooks; keep them consistent by
        // only taking hooks that were missing.
        ecs_type_hooks_t merged = ti->hooks;
        // ctor and dtor are merged through paired pointer arrays, keeping the existing hook and
        // filling only a missing one.
        const ecs_xtor_t *src_x[] = {&hooks->ctor, &hooks->dtor};
        ecs_xtor_t *dst_x[] = {&merged.ctor, &merged.dtor};
        for (int i = 0; i < 2; i++)
            if (!*dst_x[i]) *dst_x[i] = *src_x[i];
        if (!merged.copy) merged.copy = hooks->copy;
        if (!merged.copy_ctor) merged.copy_ctor = hooks->copy_ctor;
        if (!merged.move) merged.move = hooks->move;
        if (!merged.move_ctor) merged.move_ctor = hooks->move_ctor;
        if (!merged.ctor_move_dtor) merged.ctor_move_dtor = hooks->ctor_move_dtor;
        if (!merged.move_dtor) merged.move_dtor = hooks->move_dtor;
        // Observer-style hooks and the contexts are always replaced, even with null, while flags
        // accumulate.
        merged.on_add = hooks->on_add;
        merged.on_set = hooks->on_set;
        merged.on_remove = hooks->on_remove;
        merged.ctx = hooks->ctx;
        merged.binding_ctx = hooks->binding_ctx;
        merged.ctx_free = hooks->ctx_free;
        merged.binding_ctx_free = hooks->binding_ctx_free;
        merged.flags |= hooks->flags;
        type_info_set(world, component, ti->size, ti->alignment, &merged);
        return;
    }
    type_info_set(world, component, ti->size, ti->alignment, hooks);
}
