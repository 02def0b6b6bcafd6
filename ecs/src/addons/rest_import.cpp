// The REST addon's start-up in every world: the lifecycle of the Rest component
// (setting it starts a server), the per-frame pump, the stop at finalisation, and
// the query expression syntax.
//
// A Rest value owns its address string and its server. Copies and assignments take
// port and address but never the server, so no two values share one; moving a value
// between tables relocates it byte for byte, server included.
#include <string>

#include "../addon_api.h"
#include "query_expr.h"
#include "rest_addon.h"

namespace {

using ecs::rest::RestAddon;
using ecs::rest::RestServer;

RestAddon *addonOf(const ecs_type_info_t *info) { return static_cast<RestAddon *>(info->hooks.ctx); }

void restDtor(void *ptr, int32_t count, const ecs_type_info_t *info) {
    auto *values = static_cast<EcsRest *>(ptr);
    for (int32_t i = 0; i < count; ++i) {
        ecs_os_free(values[i].ipaddr);
        values[i].ipaddr = nullptr;
        if (values[i].impl != nullptr) addonOf(info)->release(values[i].impl);
        values[i].impl = nullptr;
    }
}

void assign(EcsRest &dst, const EcsRest &src) {
    if (&dst == &src) return;
    char *address = ecs_os_strdup(src.ipaddr);
    ecs_os_free(dst.ipaddr);
    dst.ipaddr = address;
    dst.port = src.port;
}

void restCopy(void *dst, const void *src, int32_t count, const ecs_type_info_t *) {
    for (int32_t i = 0; i < count; ++i) assign(static_cast<EcsRest *>(dst)[i], static_cast<const EcsRest *>(src)[i]);
}

// A value set from outside (a C++ temporary, its address a string literal) is not
// the library's to take apart, so a move assigns as a copy does.
void restMove(void *dst, void *src, int32_t count, const ecs_type_info_t *info) { restCopy(dst, src, count, info); }

void restMoveCtor(void *dst, void *src, int32_t count, const ecs_type_info_t *info) {
    flecs_zeroed_copy_ctor<EcsRest, restCopy>(dst, src, count, info);
}

// Setting the value starts its server, or moves it when port or address changed.
// Port 0 means the default port, which is written back.
void restOnSet(ecs_iter_t *it) {
    auto *addon = static_cast<RestAddon *>(it->ctx);
    auto *values = static_cast<EcsRest *>(it->ptrs[0]);
    for (int32_t i = 0; i < it->count; ++i) {
        EcsRest &value = values[i];
        const uint16_t port = value.port == 0 ? ecs::rest::kDefaultPort : value.port;
        const std::string address = value.ipaddr != nullptr ? value.ipaddr : "";
        if (value.impl != nullptr) {
            if (RestAddon::listensOn(*static_cast<const RestServer *>(value.impl), port, address)) {
                value.port = port;
                continue;
            }
            addon->release(value.impl);
            value.impl = nullptr;
        }
        value.impl = addon->start(port, address);
        value.port = port;
    }
}

void restFrame(ecs_world_t *, void *ctx) { static_cast<RestAddon *>(ctx)->frame(); }
void restFini(ecs_world_t *, void *ctx) { static_cast<RestAddon *>(ctx)->shutdown(); }
void restFree(void *ctx) { delete static_cast<RestAddon *>(ctx); }

} // namespace

ecs::rest::RestAddon &ecs::rest::RestAddon::of(const ecs_world_t *world) {
    return *static_cast<RestAddon *>(ecs_get_hooks_id(world, ecs_id(EcsRest))->ctx);
}

void flecs_rest_import(ecs_world_t *world) {
    flecs_query_set_expr_parser(world, ecs::rest::parseQueryExpression);

    // The addon lives with the Rest component's type information: values still
    // release their servers while the world's tables are freed, after the fini
    // actions ran.
    auto *addon = new RestAddon(world);
    ecs_type_hooks_t hooks{};
    hooks.ctor = flecs_zero_ctor<EcsRest>;
    hooks.dtor = restDtor;
    hooks.copy = restCopy;
    hooks.copy_ctor = flecs_zeroed_copy_ctor<EcsRest, restCopy>;
    hooks.move = restMove;
    hooks.move_ctor = restMoveCtor;
    hooks.on_set = restOnSet;
    hooks.ctx = addon;
    hooks.ctx_free = restFree;
    ecs_set_hooks_id(world, ecs_id(EcsRest), &hooks);
    flecs_frame_action_add(world, restFrame, addon);
    ecs_atfini(world, restFini, addon);
}
