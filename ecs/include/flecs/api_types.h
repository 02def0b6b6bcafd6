// Basic types, id layout and small helpers of the world library's C interface.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define FLECS_C_BEGIN extern "C" {
#define FLECS_C_END }
#else
#define FLECS_C_BEGIN
#define FLECS_C_END
#endif

FLECS_C_BEGIN

typedef uint64_t ecs_id_t;
typedef ecs_id_t ecs_entity_t;
typedef float ecs_ftime_t;
typedef int32_t ecs_size_t;
typedef uint32_t ecs_flags32_t;
typedef uint64_t ecs_flags64_t;
typedef uint32_t ecs_termset_t;

typedef struct ecs_world_t ecs_world_t;
typedef struct ecs_table_t ecs_table_t;
typedef struct ecs_record_t ecs_record_t;
typedef struct ecs_query_t ecs_query_t;
typedef struct ecs_iter_t ecs_iter_t;
typedef struct ecs_type_info_t ecs_type_info_t;

/* A sorted list of ids: the type of a table (archetype). */
typedef struct ecs_type_t {
    ecs_id_t *array;
    int32_t count;
} ecs_type_t;

/* Id layout: low 32 bits index, bits 32..47 generation, top byte flags.
 * A pair keeps the first element's index in bits 32..55 and the second's in 0..31. */
#define ECS_PAIR (1ull << 63)
#define ECS_ID_FLAGS_MASK (0xFFull << 56)
#define ECS_ENTITY_MASK (0xFFFFFFFFull)
#define ECS_GENERATION_MASK (0xFFFFull << 32)
#define ECS_COMPONENT_MASK (~ECS_ID_FLAGS_MASK)
#define ECS_GENERATION(e) (((e) & ECS_GENERATION_MASK) >> 32)

#define ecs_entity_t_lo(value) ((uint32_t)(value))
#define ecs_entity_t_hi(value) ((uint32_t)((uint64_t)(value) >> 32))
#define ecs_entity_t_comb(lo, hi) (((uint64_t)(hi) << 32) + (uint32_t)(lo))

#define ecs_pair(first, second) \
    (ECS_PAIR | ((uint64_t)(uint32_t)(first) << 32) | (uint64_t)(uint32_t)(second))
#define ECS_PAIR_FIRST(id) (ecs_entity_t_hi((id) & ECS_COMPONENT_MASK))
#define ECS_PAIR_SECOND(id) (ecs_entity_t_lo(id))
#define ECS_IS_PAIR(id) (((id) & ECS_ID_FLAGS_MASK) == ECS_PAIR)
#define ecs_pair_first(world, pair) ecs_get_alive(world, ECS_PAIR_FIRST(pair))
#define ecs_pair_second(world, pair) ecs_get_alive(world, ECS_PAIR_SECOND(pair))

/* Id of a component type: ecs_id(EcsComponent). */
#define ecs_id(T) FLECS_ID##T##ID_

/* Component ids are taken below this while free. */
#define FLECS_HI_COMPONENT_ID 256
/* Most terms a query may have. */
#define FLECS_TERM_COUNT_MAX 32
/* Most variables a query may have (including $this). */
#define FLECS_QUERY_VARIABLE_COUNT_MAX 16

typedef void (*ecs_xtor_t)(void *ptr, int32_t count, const ecs_type_info_t *type_info);
typedef void (*ecs_copy_t)(void *dst_ptr, const void *src_ptr, int32_t count,
                           const ecs_type_info_t *type_info);
typedef void (*ecs_move_t)(void *dst_ptr, void *src_ptr, int32_t count,
                           const ecs_type_info_t *type_info);
typedef void (*ecs_iter_action_t)(ecs_iter_t *it);
typedef void (*ecs_run_action_t)(ecs_iter_t *it);
typedef bool (*ecs_iter_next_action_t)(ecs_iter_t *it);
typedef void (*ecs_ctx_free_t)(void *ctx);
typedef void (*ecs_fini_action_t)(ecs_world_t *world, void *ctx);

/* Hook flags: a C++ type that cannot be copied or moved gets illegal hooks. */
#define ECS_TYPE_HOOK_COPY_ILLEGAL (1u << 0)
#define ECS_TYPE_HOOK_MOVE_ILLEGAL (1u << 1)
#define ECS_TYPE_HOOK_CTOR_ILLEGAL (1u << 2)

/* Lifecycle hooks of a component. Every hook works on arrays of `count` values.
 * Without copy/move hooks values are copied byte for byte; without dtor nothing is
 * destroyed; without ctor the storage is zeroed. */
typedef struct ecs_type_hooks_t {
    ecs_xtor_t ctor;
    ecs_xtor_t dtor;
    ecs_copy_t copy;
    ecs_move_t move;
    ecs_copy_t copy_ctor;
    ecs_move_t move_ctor;
    ecs_move_t ctor_move_dtor;
    ecs_move_t move_dtor;
    ecs_iter_action_t on_add;
    ecs_iter_action_t on_set;
    ecs_iter_action_t on_remove;
    ecs_flags32_t flags;
    void *ctx;
    void *binding_ctx;
    ecs_ctx_free_t ctx_free;
    ecs_ctx_free_t binding_ctx_free;
} ecs_type_hooks_t;

struct ecs_type_info_t {
    ecs_size_t size;
    ecs_size_t alignment;
    ecs_type_hooks_t hooks;
    ecs_entity_t component;
    const char *name;
};

/* The library's allocator; every block it hands out is released with ecs_os_free. */
void *ecs_os_malloc(ecs_size_t size);
void *ecs_os_calloc(ecs_size_t size);
void *ecs_os_realloc(void *ptr, ecs_size_t size);
void ecs_os_free(void *ptr);
char *ecs_os_strdup(const char *str);
#define ecs_os_malloc_t(T) ((T *)ecs_os_malloc((ecs_size_t)sizeof(T)))

/* Number of blocks handed out by ecs_os_malloc/calloc/realloc since start. */
extern int64_t ecs_os_api_malloc_count;

FLECS_C_END
