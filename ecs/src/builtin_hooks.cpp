// Lifecycle hooks of the builtin components: names own their strings, Poly owns the
// query or system it points at, and Component records are checked against the
// storage that already uses them.
#include "private.h"

namespace ecs_impl {

// ---- EcsIdentifier: owns `value` ----
static void ident_dtor(void *ptr, int32_t count, const ecs_type_info_t *) {
    // Frees the string that each identifier owns.
    auto *v = static_cast<EcsIdentifier *>(ptr);
    for (int32_t i = 0; i < count; i++) ecs_os_free(v[i].value);
}
// Replaces dst's string with a copy of `value`, copying before freeing so `value` may be dst's own
// text. The length is measured on the copy (0 when there is none), and the hash is taken as given
// rather than recomputed.
static void ident_assign(EcsIdentifier &dst, const char *value, uint64_t hash) {
    char *copy = ecs_os_strdup(value);
    ecs_os_free(dst.value);
    dst.value = copy;
    dst.length = copy ? (ecs_size_t)std::strlen(copy) : 0;
    dst.hash = hash;
}
// Self-assignment is skipped; otherwise each destination takes its own copy of the source string.
static void ident_copy(void *dst, const void *src, int32_t count, const ecs_type_info_t *) {
    auto *d = static_cast<EcsIdentifier *>(dst);
    auto *s = static_cast<const EcsIdentifier *>(src);
    for (int32_t i = 0; i < count; i++)
        if (&d[i] != &s[i]) ident_assign(d[i], s[i].value, s[i].hash);
}
// ---- EcsPoly: owns the object; a copy never shares it ----
static void poly_free(void *poly) {
    // Each object starts with a PolyHeader whose free function releases it; a null pointer is
    // ignored.
    if (poly) static_cast<PolyHeader *>(poly)->free(poly);
}
static void poly_dtor(void *ptr, int32_t count, const ecs_type_info_t *) {
    auto *v = static_cast<EcsPoly *>(ptr);
    for (int32_t i = 0; i < count; i++) {
        // The pointer is cleared before the object is freed, so nothing reached during the free
        // finds it still set.
        void *poly = v[i].poly;
        v[i].poly = nullptr;
        poly_free(poly);
    }
}
// Copy assignment does not copy. The destination frees the object it held and ends up empty, while
// the source keeps its own, so no two values ever own the same object.
static void poly_copy(void *dst, const void *src, int32_t count, const ecs_type_info_t *) {
    auto *d = static_cast<EcsPoly *>(dst);
    for (int32_t i = 0; i < count; i++) {
        if (&d[i] == static_cast<const EcsPoly *>(src) + i) continue;
        void *poly = d[i].poly;
        d[i].poly = nullptr;
        poly_free(poly);
    }
}
// A copy-constructed value starts zeroed, and so empty, for the same reason.
static void poly_copy_ctor(void *dst, const void *, int32_t count, const ecs_type_info_t *ti) {
    flecs_zero_ctor<EcsPoly>(dst, count, ti);
}
// Move hands the object over and empties the source. The object the destination held before is
// freed only after the destination already points to the new one.
static void poly_move(void *dst, void *src, int32_t count, const ecs_type_info_t *) {
    auto *d = static_cast<EcsPoly *>(dst);
    auto *s = static_cast<EcsPoly *>(src);
    for (int32_t i = 0; i < count; i++) {
        if (&d[i] == &s[i]) continue;
        void *old = d[i].poly;
        d[i].poly = s[i].poly;
        s[i].poly = nullptr;
        poly_free(old);
    }
}

// Returns the entity's (Poly, kind) object only when its header's magic equals `magic`, so a
// caller asking for one kind of object never gets another. A missing component or an empty pointer
// gives null.
void *poly_of(const ecs_world_t *world, ecs_entity_t entity, ecs_entity_t kind, uint32_t magic) {
    const auto *poly = static_cast<const EcsPoly *>(ecs_get_mut_id(world, entity, ecs_pair(ecs_id(EcsPoly), kind)));
    if (!poly || !poly->poly) return nullptr;
    return static_cast<PolyHeader *>(poly->poly)->magic == magic ? poly->poly : nullptr;
}

// ---- EcsComponent: the record must agree with the storage built from it ----
static bool valid_layout(ecs_size_t size, ecs_size_t alignment) {
    // Example: size 12 with alignment 4 passes. Alignment 3 fails the power-of-two test (3 & 2 =
    // 2), and size 10 with alignment 4 fails because 10 % 4 = 2. Alignment is capped at 256.
    if (size <= 0 || alignment <= 0 || alignment > 256) return false;
    if (alignment & (alignment - 1)) return false;
    return size % alignment == 0;
}

// Runs when a Component record is set. An entity that already has type info keeps it: a differing
// size or alignment is logged and written back. Otherwise a 0/0 record stays a tag. A bad layout,
// or an id already used in tables, is reset to 0/0. Anything else registers the layout without
// hooks.
static void component_on_set(ecs_iter_t *it) {
    ecs_world_t *world = it->world;
    auto *c = static_cast<EcsComponent *>(it->ptrs[0]);
    for (int32_t i = 0; i < it->count; i++) {
        ecs_entity_t e = it->entities[i];
        const ecs_type_info_t *ti = type_info_of(world, e);
        if (ti) {
            if (c[i].size != ti->size || c[i].alignment != ti->alignment) {
                log_error("cannot change the size of a registered component");
                c[i].size = ti->size;
                c[i].alignment = ti->alignment;
            }
            continue;
        }
        // Zero size together with zero alignment marks a tag, and nothing is registered.
        if (c[i].size == 0 && c[i].alignment == 0) continue;
        // An id already in use gets no layout afterwards, so it stays a tag.
        if (!valid_layout(c[i].size, c[i].alignment) || ecs_id_in_use(world, e)) {
            log_error("invalid component layout");
            c[i].size = 0;
            c[i].alignment = 0;
            continue;
        }
        type_info_set(world, e, c[i].size, c[i].alignment, nullptr);
    }
}

// Registers a builtin component with its C++ size and alignment.
template <typename T>
static void builtin_type(ecs_world_t *world, ecs_entity_t component, const ecs_type_hooks_t *hooks) {
    type_info_set(world, component, (ecs_size_t)sizeof(T), (ecs_size_t)alignof(T), hooks);
}

void register_builtin_hooks(ecs_world_t *world) {
    // Component gets only on_set, so every record set on a type passes through component_on_set.
    ecs_type_hooks_t h{};
    h.on_set = component_on_set;
    builtin_type<EcsComponent>(world, ecs_id(EcsComponent), &h);

    h = flecs_owning_struct_hooks<EcsIdentifier, ident_dtor, ident_copy>();
    builtin_type<EcsIdentifier>(world, ecs_id(EcsIdentifier), &h);

    h = ecs_type_hooks_t{};
    h.ctor = flecs_zero_ctor<EcsPoly>;
    h.dtor = poly_dtor;
    h.copy = poly_copy;
    h.copy_ctor = poly_copy_ctor;
    h.move = poly_move;
    h.move_ctor = flecs_relocate_move_ctor<EcsPoly>;
    // Marks Poly as not copyable. add_isa skips such columns, so an instance of a base holding a
    // Poly keeps its own zeroed value.
    h.flags = ECS_TYPE_HOOK_COPY_ILLEGAL;
    builtin_type<EcsPoly>(world, ecs_id(EcsPoly), &h);

    builtin_type<EcsRest>(world, ecs_id(EcsRest), nullptr);
    register_doc_hooks(world);
}

} // namespace ecs_impl
