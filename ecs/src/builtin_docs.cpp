// The doc module's Description: a text per (Description, <kind>) pair, owned by the
// value, and the descriptions the library gives its own entities.
#include "private.h"

namespace ecs_impl {

// Frees the text that each of the `count` descriptions owns.
static void doc_dtor(void *ptr, int32_t count, const ecs_type_info_t *) {
    auto *v = static_cast<EcsDocDescription *>(ptr);
    for (int32_t i = 0; i < count; i++) ecs_os_free(v[i].value);
}
// Copy assignment. The source text is duplicated before the old destination text is freed, and an
// element copied onto itself is skipped, so its text is never freed while still in use.
static void doc_copy(void *dst, const void *src, int32_t count, const ecs_type_info_t *) {
    auto *d = static_cast<EcsDocDescription *>(dst);
    auto *s = static_cast<const EcsDocDescription *>(src);
    for (int32_t i = 0; i < count; i++) {
        if (&d[i] == &s[i]) continue;
        char *copy = ecs_os_strdup(s[i].value);
        ecs_os_free(d[i].value);
        d[i].value = copy;
    }
}
// Registers the description's size, alignment and these owning hooks, so tables holding
// descriptions free and duplicate their text.
void register_doc_hooks(ecs_world_t *world) {
    const ecs_type_hooks_t h = flecs_owning_struct_hooks<EcsDocDescription, doc_dtor, doc_copy>();
    type_info_set(world, ecs_id(EcsDocDescription), (ecs_size_t)sizeof(EcsDocDescription),
                  (ecs_size_t)alignof(EcsDocDescription), &h);
}

// Adds the (Description, kind) pair right away rather than through the deferred queue. It then
// replaces any text already there with a private copy of `text` and frees the old one.
static void describe(ecs_world_t *world, ecs_entity_t entity, ecs_entity_t kind, const char *text) {
    void *ptr = ensure_now(world, entity, ecs_pair(ecs_id(EcsDocDescription), kind));
    auto *doc = static_cast<EcsDocDescription *>(ptr);
    ecs_os_free(doc->value);
    doc->value = ecs_os_strdup(text);
}

// Gives brief texts to the root module, the core module and the world entity, and gives the root
// module a link text.
void bootstrap_docs(ecs_world_t *world) {
    describe(world, EcsFlecs, EcsDocBrief, "Flecs root module");
    describe(world, EcsFlecs, EcsDocLink, "https://github.com/SanderMertens/flecs");
    describe(world, EcsFlecsCore, EcsDocBrief, "Module with builtin components");
    describe(world, EcsWorld, EcsDocBrief, "Entity associated with world");
}

} // namespace ecs_impl
