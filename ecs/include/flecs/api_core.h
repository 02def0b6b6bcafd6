// World, entities, components, names and deferred mode.
#pragma once
#include "api_builtins.h"

FLECS_C_BEGIN

/* ---- World ---- */
ecs_world_t *ecs_init(void);
int ecs_fini(ecs_world_t *world);
/* Runs `action` first when the world is finalised (addons stop their threads here). */
void ecs_atfini(ecs_world_t *world, ecs_fini_action_t action, void *ctx);
void ecs_quit(ecs_world_t *world);
bool ecs_should_quit(const ecs_world_t *world);

typedef struct ecs_world_info_t {
    ecs_entity_t last_component_id;
    ecs_ftime_t delta_time_raw;
    ecs_ftime_t delta_time;
    double world_time_total;
    int64_t frame_count_total;
    int32_t table_count;
} ecs_world_info_t;
const ecs_world_info_t *ecs_get_world_info(const ecs_world_t *world);

/* ---- Entities ---- */
ecs_entity_t ecs_new(ecs_world_t *world);
ecs_entity_t ecs_new_low_id(ecs_world_t *world);
ecs_entity_t ecs_new_w_id(ecs_world_t *world, ecs_id_t id);
void ecs_delete(ecs_world_t *world, ecs_entity_t entity);
/* Removes every id from the entity; it stays alive. */
void ecs_clear(ecs_world_t *world, ecs_entity_t entity);
bool ecs_is_alive(const ecs_world_t *world, ecs_entity_t entity);
bool ecs_is_valid(const ecs_world_t *world, ecs_entity_t entity);
bool ecs_exists(const ecs_world_t *world, ecs_entity_t entity);
/* The alive entity for an index (generation filled in), or 0. */
ecs_entity_t ecs_get_alive(const ecs_world_t *world, ecs_entity_t entity);
/* Makes an entity with this exact id alive (used to restore or reserve ids). */
void ecs_make_alive(ecs_world_t *world, ecs_entity_t entity);

typedef struct ecs_value_t {
    ecs_id_t type;
    void *ptr;
} ecs_value_t;

typedef struct ecs_entity_desc_t {
    int32_t _canary;
    ecs_entity_t id;
    ecs_entity_t parent;
    const char *name;
    const char *sep;       /* separator in `name`, default "." */
    const char *root_sep;  /* prefix that starts a path at the root */
    const char *symbol;
    bool use_low_id;
    const ecs_id_t *add;   /* zero-terminated */
    const ecs_value_t *set; /* zero-terminated */
} ecs_entity_desc_t;
/* Creates (or finds by name) an entity. A name with separators creates missing parents. */
ecs_entity_t ecs_entity_init(ecs_world_t *world, const ecs_entity_desc_t *desc);

typedef struct ecs_component_desc_t {
    int32_t _canary;
    ecs_entity_t entity;
    ecs_type_info_t type; /* size and alignment (hooks go through ecs_set_hooks_id) */
} ecs_component_desc_t;
ecs_entity_t ecs_component_init(ecs_world_t *world, const ecs_component_desc_t *desc);
void ecs_set_hooks_id(ecs_world_t *world, ecs_entity_t component, const ecs_type_hooks_t *hooks);
const ecs_type_hooks_t *ecs_get_hooks_id(const ecs_world_t *world, ecs_entity_t component);
/* Type information of the data an id carries, or NULL for a tag. */
const ecs_type_info_t *ecs_get_type_info(const ecs_world_t *world, ecs_id_t id);
/* The component whose data an id carries (the id itself, or the pair element), or 0. */
ecs_entity_t ecs_get_typeid(const ecs_world_t *world, ecs_id_t id);
bool ecs_id_is_pair(ecs_id_t id);
bool ecs_id_is_wildcard(ecs_id_t id);
/* True when the id can be added to an entity: not zero, no wildcard, its parts alive. */
bool ecs_id_is_valid(const ecs_world_t *world, ecs_id_t id);
bool ecs_id_in_use(const ecs_world_t *world, ecs_id_t id);

/* ---- Adding, removing, reading ---- */
void ecs_add_id(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
void ecs_remove_id(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
/* Owned or inherited through IsA. */
bool ecs_has_id(const ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
bool ecs_owns_id(const ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
/* Owned value; else, for a component with the (OnInstantiate, Inherit) trait, the
 * value shared through IsA; else NULL (also when the entity has it only through IsA). */
const void *ecs_get_id(const ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
/* Owned value only; adds nothing. */
void *ecs_get_mut_id(const ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
/* Owned value, added (constructed) when missing. */
void *ecs_ensure_id(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
void ecs_modified_id(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
/* Adds when missing, copy-assigns `ptr`, signals modified. */
void ecs_set_id(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id, size_t size, const void *ptr);
/* Adds Disabled (enabled false) or removes it. */
void ecs_enable(ecs_world_t *world, ecs_entity_t entity, bool enabled);

/* Target of the index-th (rel, *) pair, or 0. */
ecs_entity_t ecs_get_target(const ecs_world_t *world, ecs_entity_t entity, ecs_entity_t rel, int32_t index);
ecs_entity_t ecs_get_parent(const ecs_world_t *world, ecs_entity_t entity);

/* ---- Tables and types ---- */
const ecs_type_t *ecs_get_type(const ecs_world_t *world, ecs_entity_t entity);
ecs_table_t *ecs_get_table(const ecs_world_t *world, ecs_entity_t entity);
const ecs_type_t *ecs_table_get_type(const ecs_table_t *table);
int32_t ecs_table_count(const ecs_table_t *table);
const ecs_entity_t *ecs_table_entities(const ecs_table_t *table);
bool ecs_table_has_id(const ecs_world_t *world, const ecs_table_t *table, ecs_id_t id);
/* The table reached from `table` by adding or removing one id. */
ecs_table_t *ecs_table_add_id(ecs_world_t *world, ecs_table_t *table, ecs_id_t id);
ecs_table_t *ecs_table_remove_id(ecs_world_t *world, ecs_table_t *table, ecs_id_t id);
ecs_record_t *ecs_record_find(const ecs_world_t *world, ecs_entity_t entity);
/* Moves the entity to `table` in one step, constructing added and destroying removed
 * components. `added`/`removed` only document the change; the table decides. */
bool ecs_commit(ecs_world_t *world, ecs_entity_t entity, ecs_record_t *record, ecs_table_t *table,
                const ecs_type_t *added, const ecs_type_t *removed);

/* All alive entities: ids[0..alive_count). Valid until the next entity is created or deleted. */
typedef struct ecs_entities_t {
    const ecs_entity_t *ids;
    int32_t count;
    int32_t alive_count;
} ecs_entities_t;
ecs_entities_t ecs_get_entities(const ecs_world_t *world);

/* ---- Names and paths ---- */
const char *ecs_get_name(const ecs_world_t *world, ecs_entity_t entity);
const char *ecs_get_symbol(const ecs_world_t *world, ecs_entity_t entity);
ecs_entity_t ecs_set_name(ecs_world_t *world, ecs_entity_t entity, const char *name);
ecs_entity_t ecs_set_symbol(ecs_world_t *world, ecs_entity_t entity, const char *symbol);
/* Path from `parent` (0: the root) to `child`; unnamed elements read "#<index>".
 * The result is allocated with ecs_os_malloc: release with ecs_os_free. */
char *ecs_get_path_w_sep(const ecs_world_t *world, ecs_entity_t parent, ecs_entity_t child,
                         const char *sep, const char *prefix);
#define ecs_get_path(world, child) ecs_get_path_w_sep(world, 0, child, ".", NULL)
ecs_entity_t ecs_lookup_child(const ecs_world_t *world, ecs_entity_t parent, const char *name);
/* Resolves a path below `parent`; "#<index>" elements name an entity by index. With
 * `recursive` the search also tries the scopes above `parent`. */
ecs_entity_t ecs_lookup_path_w_sep(const ecs_world_t *world, ecs_entity_t parent, const char *path,
                                   const char *sep, const char *prefix, bool recursive);
ecs_entity_t ecs_lookup(const ecs_world_t *world, const char *path);
ecs_entity_t ecs_lookup_symbol(const ecs_world_t *world, const char *symbol, bool lookup_as_path,
                               bool recursive);
/* Finds or creates the entity of a path, with its missing parents. */
ecs_entity_t ecs_new_from_path_w_sep(ecs_world_t *world, ecs_entity_t parent, const char *path,
                                     const char *sep, const char *prefix);

/* ---- Strings (ecs_os_free the result) ---- */
/* "Name", "flecs.core.Prefab", "(A,B)", "#563" for unnamed, "*" and "_" for wildcards. */
char *ecs_id_str(const ecs_world_t *world, ecs_id_t id);
char *ecs_type_str(const ecs_world_t *world, const ecs_type_t *type);
char *ecs_entity_str(const ecs_world_t *world, ecs_entity_t entity);

/* ---- Deferred mode ---- */
bool ecs_defer_begin(ecs_world_t *world);
bool ecs_defer_end(ecs_world_t *world);
bool ecs_is_deferred(const ecs_world_t *world);

FLECS_C_END
