// Stand-in for the REST server's import: setting the Rest singleton only fills in
// the default port. The REST server replaces this file with its own import.
#include "../addon_api.h"

static void rest_on_set(ecs_iter_t *it) {
    auto *rest = static_cast<EcsRest *>(it->ptrs[0]);
    for (int32_t i = 0; i < it->count; i++)
        if (rest[i].port == 0) rest[i].port = 27750;
}

void flecs_rest_import(ecs_world_t *world) {
    ecs_type_hooks_t hooks{};
    hooks.on_set = rest_on_set;
    ecs_set_hooks_id(world, ecs_id(EcsRest), &hooks);
}
