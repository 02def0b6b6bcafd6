// What addons built into the library (the REST server) get from the world's core,
// beyond the public C interface of <flecs.h>.
//
// Start-up: ecs_init calls flecs_rest_import(world) once the builtins exist
// (addons/rest_import.cpp holds a stand-in until the server replaces it). The import
// installs hooks with ecs_set_hooks_id on ecs_id(EcsRest), so that setting the
// singleton starts the server; the stand-in's on_set only writes the default port.
//
// Per frame: flecs_frame_action_add registers a function that runs at the end of
// every ecs_progress, on the calling thread, after the queued changes were applied
// and outside any system; the world is in immediate mode there.
// Shutdown: ecs_atfini actions run first in ecs_fini, before anything is deleted.
// Deferred commands: flecs_set_command_observer (below) reports them as applied.
//
// Walking the world: ecs_get_entities (all alive ids), or ecs_world_table_count /
// ecs_world_table_at with ecs_table_get_type, ecs_table_count, ecs_table_entities.
// An entity: ecs_get_type, ecs_get_name, ecs_get_parent, ecs_get_target,
// ecs_get_path_w_sep(world, 0, e, ".", NULL) ("#<index>" for unnamed elements),
// ecs_lookup_path_w_sep(world, 0, "Parent/Child", "/", NULL, false) (elements
// "#<index>" name an entity by index), ecs_new_from_path_w_sep (creates missing
// parents), ecs_delete, ecs_add_id, ecs_remove_id, ecs_enable (Disabled toggling),
// ecs_get_type_info / ecs_get_typeid (is an id a component, its size), ecs_id_str.
// Builtin entities carry a protected flag: ecs_delete ignores them (see
// flecs_is_builtin), except the pipeline phases.
//
// Queries: ecs_query_init with terms (see ecs_term_t in api_query.h for names,
// variables, #0, traversal and the name filters), then ecs_query_iter /
// ecs_query_next / ecs_iter_fini, ecs_field_w_size, ecs_field_is_set, ecs_field_id,
// ecs_field_src, ecs_iter_get_var, ecs_query_find_var, ecs_query_var_name. A failed
// ecs_query_init returns NULL and ecs_query_error(world) says why, in the form
// "unresolved identifier 'X'". ecs_query_get(world, e) gives the query of a named
// query or a system; ecs_query_has(q, e, &it) tells whether `e` matches (then
// ecs_iter_fini(&it)).
#pragma once
#include <flecs.h>

#include <cstring>
#include <string>
#include <vector>

void flecs_frame_action_add(ecs_world_t *world, ecs_fini_action_t action, void *ctx);

// Tables, in order of creation, for walking the world table by table.
int32_t ecs_world_table_count(const ecs_world_t *world);
ecs_table_t *ecs_world_table_at(const ecs_world_t *world, int32_t index); // null for a retired slot

// The reason the last ecs_query_init on this world failed ("" when none).
const char *ecs_query_error(const ecs_world_t *world);

// Appends the path of `entity` from the root, as ecs_get_path_w_sep(world, 0, entity,
// sep, NULL) gives it, to `out`, so a caller writing many paths reuses one buffer.
void flecs_append_path(const ecs_world_t *world, std::string &out, ecs_entity_t entity, const char *sep);

// True for the library's own entities that ecs_delete refuses to delete.
bool flecs_is_builtin(const ecs_world_t *world, ecs_entity_t entity);

// A parser for ecs_query_desc_t.expr: fills desc->terms from `expr` (and, when not
// null, `term_texts` with each term as the expression reads, which ecs_query_init
// shows with a term it refuses); returns false and sets `error` when it cannot.
// Installed by the addon that provides the syntax.
typedef bool (*flecs_query_expr_parser_t)(ecs_world_t *world, const char *expr, ecs_query_desc_t *desc,
                                          std::vector<std::string> *term_texts, std::string *error);
void flecs_query_set_expr_parser(ecs_world_t *world, flecs_query_expr_parser_t parser);

// Watching the deferred command queue. While an observer is set, every flush of the
// queue (a "sync") is reported: sync_begin, then each command just before it is
// applied (commands queued by hooks during the flush included), then sync_end. With
// none set a flush costs one check more.
struct flecs_command_t {
    const char *kind; // "Add", "Remove", "Set", "Ensure", "Modified", "Delete", "Clear"
    ecs_entity_t entity;
    ecs_id_t id; // 0 for a command on the whole entity (Delete, Clear)
};
struct flecs_command_observer_t {
    void (*sync_begin)(void *ctx);
    void (*command)(const ecs_world_t *world, const flecs_command_t *command, void *ctx);
    void (*sync_end)(void *ctx);
    void *ctx;
};
// Sets the observer (copied), or clears it with null.
void flecs_set_command_observer(ecs_world_t *world, const flecs_command_observer_t *observer);

// Defined by the REST addon; called by ecs_init.
void flecs_rest_import(ecs_world_t *world);

// Hooks for C structs whose zeroed bytes are an empty value, as the builtins and the
// Rest component are: construction zeroes, a move relocates the bytes and leaves the
// source empty, a copy-construction assigns with `Copy` onto an empty value.
template <typename T>
void flecs_zero_ctor(void *ptr, int32_t count, const ecs_type_info_t *) {
    std::memset(ptr, 0, sizeof(T) * (size_t)count);
}

template <typename T>
void flecs_relocate_move_ctor(void *dst, void *src, int32_t count, const ecs_type_info_t *) {
    std::memcpy(dst, src, sizeof(T) * (size_t)count);
    std::memset(src, 0, sizeof(T) * (size_t)count);
}

// A move assignment for such structs: the destination's value is destroyed with
// `Dtor`, takes the source's bytes, and the source is left empty.
template <typename T, ecs_xtor_t Dtor>
void flecs_relocate_move(void *dst, void *src, int32_t count, const ecs_type_info_t *ti) {
    auto *d = static_cast<T *>(dst);
    auto *s = static_cast<T *>(src);
    for (int32_t i = 0; i < count; i++) {
        if (&d[i] == &s[i]) continue;
        Dtor(&d[i], 1, ti);
        std::memcpy(&d[i], &s[i], sizeof(T));
        std::memset(&s[i], 0, sizeof(T));
    }
}

template <typename T, ecs_copy_t Copy>
void flecs_zeroed_copy_ctor(void *dst, const void *src, int32_t count, const ecs_type_info_t *ti) {
    flecs_zero_ctor<T>(dst, count, ti);
    Copy(dst, src, count, ti);
}

// The whole set for a struct that owns what `Dtor` frees and `Copy` duplicates.
template <typename T, ecs_xtor_t Dtor, ecs_copy_t Copy>
ecs_type_hooks_t flecs_owning_struct_hooks() {
    ecs_type_hooks_t h{};
    h.ctor = flecs_zero_ctor<T>;
    h.dtor = Dtor;
    h.copy = Copy;
    h.copy_ctor = flecs_zeroed_copy_ctor<T, Copy>;
    h.move = flecs_relocate_move<T, Dtor>;
    h.move_ctor = flecs_relocate_move_ctor<T>;
    return h;
}
