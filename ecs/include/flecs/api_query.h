// Queries, terms and iterators.
#pragma once
#include "api_core.h"

FLECS_C_BEGIN

/* Flags in the upper bits of a term reference's id. */
#define EcsSelf (1ull << 63)
#define EcsUp (1ull << 62)
#define EcsTrav (1ull << 61)
#define EcsCascade (1ull << 60)
#define EcsDesc (1ull << 59)
#define EcsIsVariable (1ull << 58)
#define EcsIsEntity (1ull << 57)
#define EcsIsName (1ull << 56)
#define EcsTraverseFlags (EcsSelf | EcsUp | EcsTrav | EcsCascade | EcsDesc)
#define EcsTermRefFlags (EcsTraverseFlags | EcsIsVariable | EcsIsEntity | EcsIsName)

typedef enum ecs_inout_kind_t {
    EcsInOutDefault,
    EcsInOutNone,
    EcsInOutFilter,
    EcsInOut,
    EcsIn,
    EcsOut
} ecs_inout_kind_t;

typedef enum ecs_oper_kind_t {
    EcsAnd,
    EcsOr,
    EcsNot,
    EcsOptional,
    EcsAndFrom,
    EcsOrFrom,
    EcsNotFrom
} ecs_oper_kind_t;

typedef enum ecs_query_cache_kind_t {
    EcsQueryCacheDefault, /* cached when bound to an entity (named queries), else not */
    EcsQueryCacheAuto,
    EcsQueryCacheAll,
    EcsQueryCacheNone
} ecs_query_cache_kind_t;

/* Query flags (ecs_query_desc_t.flags) */
#define EcsQueryMatchPrefab (1u << 1)
#define EcsQueryMatchDisabled (1u << 2)
#define EcsQueryMatchEmptyTables (1u << 3)
#define EcsQueryIsCached (1u << 20)
#define EcsQueryIsTrivial (1u << 21)
#define EcsQueryHasThis (1u << 22)

/* A term element: an entity, a variable or a name, with traversal flags in `id`.
 * - `$this` (the default source): id = EcsThis | EcsIsVariable
 * - a variable: id = EcsIsVariable, name = "x" (a leading '$' is accepted)
 * - a fixed entity: the entity id (EcsIsEntity optional); `#0` (none): id = EcsIsEntity
 * - a name to resolve: name = "path.to.Entity" ('.' separated), or "*" / "_"
 * - name filters on $this: first = EcsPredEq or EcsPredMatch with second.name = the
 *   text and EcsIsName in second.id ("$this == \"#560\"", "$this ~= \"text\"").
 * (IsA, $x) and (IsA, *) also match an entity that has a base with itself as the
 * target, unless second.id has EcsSelf ("$x|self"). */
typedef struct ecs_term_ref_t {
    ecs_entity_t id;
    const char *name;
} ecs_term_ref_t;

typedef struct ecs_term_t {
    ecs_id_t id; /* component, tag or pair; or set first/second instead */
    ecs_term_ref_t src;
    ecs_term_ref_t first;
    ecs_term_ref_t second;
    ecs_entity_t trav; /* relationship for up traversal: ChildOf when not given (IsA for
                        * the implicit self|up of a component with (OnInstantiate, Inherit)) */
    int16_t inout;
    int16_t oper;
    int8_t field_index;
    ecs_flags32_t flags_;
} ecs_term_t;

typedef struct ecs_query_desc_t {
    int32_t _canary;
    ecs_term_t terms[FLECS_TERM_COUNT_MAX];
    const char *expr; /* resolved by an installed expression parser, if any */
    ecs_query_cache_kind_t cache_kind;
    ecs_flags32_t flags;
    ecs_entity_t entity; /* bind the query to this entity (it then lives as long) */
    void *ctx;
    ecs_ctx_free_t ctx_free;
    void *binding_ctx;
    ecs_ctx_free_t binding_ctx_free;
} ecs_query_desc_t;

/* A finalised query. terms[] hold resolved ids; vars[0] is "this". */
struct ecs_query_t {
    ecs_term_t terms[FLECS_TERM_COUNT_MAX];
    int8_t term_count;
    int8_t field_count;
    ecs_flags32_t flags;
    int8_t var_count;
    const char *vars[FLECS_QUERY_VARIABLE_COUNT_MAX];
    ecs_termset_t data_fields; /* fields whose id carries data */
    ecs_entity_t entity;
    ecs_world_t *world;
    void *ctx;
    void *binding_ctx;
    void *impl; /* the library's own */
};

typedef struct ecs_table_range_t {
    ecs_table_t *table;
    int32_t offset;
    int32_t count;
} ecs_table_range_t;

typedef struct ecs_var_t {
    ecs_table_range_t range;
    ecs_entity_t entity;
} ecs_var_t;

/* One result of an iteration: `count` entities starting at `offset` of `table`.
 * ptrs[i] points at the first entity's value of field i (for a field matched on another
 * source, at that source's single value); sources[i] is 0 when matched on the entity. */
struct ecs_iter_t {
    ecs_world_t *world;
    ecs_world_t *real_world;
    const ecs_entity_t *entities;
    const ecs_size_t *sizes;
    ecs_table_t *table;
    ecs_id_t *ids;
    ecs_var_t *variables;
    ecs_entity_t *sources;
    void **ptrs;
    ecs_termset_t set_fields;
    ecs_termset_t up_fields;
    ecs_entity_t system;
    ecs_entity_t event;
    ecs_id_t event_id;
    int8_t field_count;
    int32_t variable_count;
    const ecs_query_t *query;
    const char *const *variable_names;
    void *param;
    void *ctx;
    void *binding_ctx;
    void *callback_ctx;
    void *run_ctx;
    ecs_ftime_t delta_time;
    ecs_ftime_t delta_system_time;
    int32_t frame_offset;
    int32_t offset;
    int32_t count;
    ecs_flags32_t flags;
    void *priv_; /* iteration state */
    ecs_iter_next_action_t next;
    ecs_iter_action_t callback;
};

/* Returns NULL when a term cannot be resolved. */
ecs_query_t *ecs_query_init(ecs_world_t *world, const ecs_query_desc_t *desc);
/* Frees the query; for a query bound to an entity, deletes that entity. */
void ecs_query_fini(ecs_query_t *query);
/* The query of a named-query entity or of a system entity, or NULL. */
const ecs_query_t *ecs_query_get(const ecs_world_t *world, ecs_entity_t entity);
int32_t ecs_query_find_var(const ecs_query_t *query, const char *name);
const char *ecs_query_var_name(const ecs_query_t *query, int32_t var_id);
char *ecs_query_str(const ecs_query_t *query);
int32_t ecs_query_count(const ecs_query_t *query);
/* Whether `entity` is matched; `it` is left at the first result (ecs_iter_fini it). */
bool ecs_query_has(const ecs_query_t *query, ecs_entity_t entity, ecs_iter_t *it);
bool ecs_query_is_true(const ecs_query_t *query);

ecs_iter_t ecs_query_iter(const ecs_world_t *world, const ecs_query_t *query);
bool ecs_query_next(ecs_iter_t *it);
bool ecs_iter_next(ecs_iter_t *it);
/* Releases an iteration that is left before ecs_query_next returned false. */
void ecs_iter_fini(ecs_iter_t *it);
/* Constrains a variable before the first ecs_query_next (var 0: $this). */
void ecs_iter_set_var(ecs_iter_t *it, int32_t var_id, ecs_entity_t entity);
ecs_entity_t ecs_iter_get_var(ecs_iter_t *it, int32_t var_id);
ecs_table_t *ecs_iter_get_var_as_table(ecs_iter_t *it, int32_t var_id);

void *ecs_field_w_size(const ecs_iter_t *it, size_t size, int8_t index);
#define ecs_field(it, T, index) ((T *)ecs_field_w_size(it, sizeof(T), index))
bool ecs_field_is_set(const ecs_iter_t *it, int8_t index);
bool ecs_field_is_self(const ecs_iter_t *it, int8_t index);
bool ecs_field_is_readonly(const ecs_iter_t *it, int8_t index);
ecs_id_t ecs_field_id(const ecs_iter_t *it, int8_t index);
ecs_entity_t ecs_field_src(const ecs_iter_t *it, int8_t index);
size_t ecs_field_size(const ecs_iter_t *it, int8_t index);

FLECS_C_END
