// Internal structures of the world: entity index, tables, id records, type info,
// name index, deferred commands, queries and the pipeline.
#pragma once
#include <flecs.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "addon_api.h"

struct ecs_record_t {
    ecs_table_t *table;
    int32_t row;
    int32_t dense; // position in the dense array, 0 when never used
    uint32_t flags;
};

namespace ecs_impl {

struct QueryImpl;
struct SystemImpl;

// ---- Entity index -------------------------------------------------------------

constexpr uint32_t RecordProtected = 1u << 0; // builtin: never deleted
constexpr uint32_t RecordDeleting = 1u << 1;  // delete in progress (stops cycles)

// Sparse/dense entity index. Records live in fixed pages so pointers to them stay
// valid while entities are created.
class EntityIndex {
public:
    static constexpr uint32_t PageBits = 12;
    static constexpr uint32_t PageSize = 1u << PageBits;

    EntityIndex();
    ecs_record_t *get_any(uint32_t index) const {
        uint32_t page = index >> PageBits;
        if (page >= pages_.size() || !pages_[page]) return nullptr;
        return &pages_[page][index & (PageSize - 1)];
    }
    // The record of an alive entity whose generation matches, else null.
    ecs_record_t *get(ecs_entity_t entity) const {
        ecs_record_t *r = get_any((uint32_t)entity);
        if (!r || r->dense <= 0 || r->dense > alive_count_) return nullptr;
        if (dense_[(size_t)r->dense] != (entity & ~ECS_ID_FLAGS_MASK)) return nullptr;
        return r;
    }
    ecs_record_t *ensure(uint32_t index);
    ecs_entity_t current(uint32_t index) const; // alive id for index, or 0
    ecs_entity_t create();                     // recycles dead indices first
    ecs_entity_t create_at(ecs_entity_t id);   // exact id; its index must not be alive
    void remove(ecs_entity_t entity);          // bumps the generation
    int32_t alive_count() const { return alive_count_; }
    const ecs_entity_t *alive_ids() const { return dense_.data() + 1; }
    uint32_t max_index() const { return max_index_; }
    void set_min_index(uint32_t index) { if (max_index_ < index) max_index_ = index; }

private:
    std::vector<std::unique_ptr<ecs_record_t[]>> pages_;
    std::vector<ecs_entity_t> dense_; // [0] unused; [1..alive] alive; then dead
    int32_t alive_count_ = 0;
    uint32_t max_index_ = 0;
};

// ---- Tables -------------------------------------------------------------------

constexpr uint32_t TableHasName = 1u << 0;
constexpr uint32_t TableHasChildOf = 1u << 1;
constexpr uint32_t TableHasIsA = 1u << 2;
constexpr uint32_t TableIsPrefab = 1u << 3;
constexpr uint32_t TableIsDisabled = 1u << 4;
constexpr uint32_t TableHasSystem = 1u << 5; // the System tag or (Poly, *)
constexpr uint32_t TableHasHooks = 1u << 6;  // a column with on_add/on_remove
constexpr uint32_t TableHasComponent = 1u << 7;
constexpr uint32_t TableIsPhase = 1u << 8;

struct Column {
    uint8_t *data = nullptr;
    const ecs_type_info_t *ti = nullptr;
    ecs_id_t id = 0;
    int32_t size = 0;
    int16_t type_index = 0;
};

} // namespace ecs_impl

struct ecs_table_t {
    uint32_t id = 0; // position in the world's table list
    uint32_t flags = 0;
    std::vector<ecs_id_t> ids;
    ecs_type_t type{};
    std::vector<ecs_impl::Column> columns;
    std::vector<int16_t> column_of; // per type index: column, or -1 for a tag
    // For plain ids below FLECS_HI_COMPONENT_ID: column + 1, -1 for a tag, 0 absent.
    int16_t low_map[FLECS_HI_COMPONENT_ID];
    ecs_entity_t *entities = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    std::unordered_map<ecs_id_t, ecs_table_t *> add_edges;
    std::unordered_map<ecs_id_t, ecs_table_t *> remove_edges;
};

namespace ecs_impl {

// ---- Id records ---------------------------------------------------------------

struct TableRecord {
    ecs_table_t *table;
    int16_t index;  // first matching position in the table's type
    int16_t count;  // matching ids (more than one for wildcard records)
    int16_t column; // column of the first match, -1 for a tag
};

// Per id (plain, pair, or wildcard pair): the tables that hold it, in creation order.
struct IdRecord {
    ecs_id_t id = 0;
    std::vector<TableRecord> tables;
    const TableRecord *find(const ecs_table_t *table) const {
        for (const TableRecord &tr : tables)
            if (tr.table == table) return &tr;
        return nullptr;
    }
};

// ---- Names --------------------------------------------------------------------

struct NameKey {
    uint32_t parent;
    std::string_view name;
    bool operator==(const NameKey &o) const { return parent == o.parent && name == o.name; }
};
struct NameKeyHash {
    size_t operator()(const NameKey &k) const {
        return std::hash<std::string_view>()(k.name) ^ (size_t(k.parent) * 0x9E3779B97F4A7C15ull);
    }
};

// The name and parent given while deferred to an entity created while deferred: it
// has no table yet, but is found by name at once.
struct TablelessIdentity {
    ecs_entity_t parent = 0;
    char *name = nullptr; // in the name index while set
};

// ---- Deferred commands -------------------------------------------------------

enum class CmdKind : uint8_t { Add, Remove, Delete, Clear, Set, Ensure, Modified, SetName, SetSymbol };

struct Cmd {
    CmdKind kind;
    ecs_entity_t entity;
    ecs_id_t id;
    void *value;               // constructed value (Set/Ensure), in the arena
    const ecs_type_info_t *ti; // destroys `value`
    char *str;                 // SetName/SetSymbol
};

// Chunked bump allocator: values never move once placed, so a pointer handed out by
// a deferred ensure stays valid until the queue is applied.
class Arena {
public:
    Arena() = default;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    ~Arena();
    void *alloc(size_t size, size_t align);
    void reset();

private:
    struct Chunk {
        uint8_t *data;
        size_t size;
        size_t used;
    };
    std::vector<Chunk> chunks_;
    size_t current_ = 0;
};

// ---- Pipeline -----------------------------------------------------------------

struct PipelineOp {
    SystemImpl *system;
    QueryImpl *query;
    int32_t phase;
};

struct Hook {
    ecs_fini_action_t action;
    void *ctx;
};

} // namespace ecs_impl

// ---- World --------------------------------------------------------------------

struct ecs_world_t {
    uint32_t magic = 0;
    ecs_impl::EntityIndex entities;
    std::vector<ecs_table_t *> tables; // owned; null where retired
    std::unordered_map<std::string, ecs_table_t *> table_map; // key: bytes of the id list
    ecs_table_t *root = nullptr;

    ecs_impl::IdRecord *low_idr[FLECS_HI_COMPONENT_ID] = {};
    std::unordered_map<ecs_id_t, ecs_impl::IdRecord *> idrs;

    const ecs_type_info_t *low_ti[FLECS_HI_COMPONENT_ID] = {};
    std::unordered_map<ecs_entity_t, const ecs_type_info_t *> type_infos;
    // Type info lives until the world ends, so queued values can still be destroyed
    // after their component went.
    std::vector<std::unique_ptr<ecs_type_info_t>> type_info_store;

    std::unordered_map<ecs_impl::NameKey, ecs_entity_t, ecs_impl::NameKeyHash> names;

    uint32_t last_component_index = FLECS_FIRST_USER_COMPONENT_ID - 1;

    std::vector<ecs_impl::QueryImpl *> queries; // every live query of this world

    std::vector<ecs_impl::PipelineOp> pipeline;
    bool pipeline_dirty = true;
    bool ran_on_start = false;
    int64_t system_ordinal = 0;

    std::vector<ecs_impl::Cmd> cmds;
    ecs_impl::Arena arena;
    int32_t queued_removals = 0; // Remove and Clear commands in `cmds`
    int32_t defer_depth = 0;
    bool flushing = false;
    std::vector<ecs_entity_t> tableless; // created while deferred
    std::unordered_map<ecs_entity_t, ecs_impl::TablelessIdentity> tableless_identities;
    flecs_command_observer_t command_observer{};

    ecs_world_info_t info{};
    int64_t last_frame_ns = 0;
    bool in_progress = false;
    bool should_quit = false;
    bool finalising = false;

    std::vector<ecs_impl::Hook> fini_actions;
    std::vector<ecs_impl::Hook> frame_actions;

    std::vector<ecs_entity_t> cpp_type_ids;
    std::string query_error;
    flecs_query_expr_parser_t expr_parser = nullptr;
};

// As ecs_set_id, but move-assigns from `ptr` (left moved-from, still to be destroyed
// by the caller).
void ecs_set_id_move(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id, size_t size, void *ptr);

namespace ecs_impl {

constexpr uint32_t WorldMagic = 0x65637377;

// ids.cpp
ecs_entity_t alive_or_zero(const ecs_world_t *world, uint32_t index);
bool id_matches(ecs_id_t pattern, ecs_id_t id);
bool is_exclusive(ecs_entity_t rel);
bool is_acyclic(ecs_entity_t rel);

// type_info.cpp
inline const ecs_type_info_t *type_info_of(const ecs_world_t *world, ecs_entity_t component) {
    uint32_t index = (uint32_t)component;
    if (index < FLECS_HI_COMPONENT_ID) {
        const ecs_type_info_t *ti = world->low_ti[index];
        return ti && ti->component == component ? ti : nullptr;
    }
    auto it = world->type_infos.find(component);
    return it == world->type_infos.end() ? nullptr : it->second;
}
const ecs_type_info_t *id_type_info(const ecs_world_t *world, ecs_id_t id);
const ecs_type_info_t *type_info_set(ecs_world_t *world, ecs_entity_t component, ecs_size_t size,
                                     ecs_size_t alignment, const ecs_type_hooks_t *hooks);
void type_info_drop(ecs_world_t *world, ecs_entity_t component);
void value_ctor(const ecs_type_info_t *ti, void *ptr, int32_t count);
void value_dtor(const ecs_type_info_t *ti, void *ptr, int32_t count);
void value_copy(const ecs_type_info_t *ti, void *dst, const void *src);
void value_copy_ctor(const ecs_type_info_t *ti, void *dst, const void *src);
void value_move(const ecs_type_info_t *ti, void *dst, void *src);
void value_move_ctor(const ecs_type_info_t *ti, void *dst, void *src);
void value_ctor_move_dtor(const ecs_type_info_t *ti, void *dst, void *src, int32_t count);
void invoke_hook(ecs_world_t *world, ecs_iter_action_t hook, const ecs_type_info_t *ti,
                 ecs_table_t *table, int32_t row, ecs_id_t id, void *ptr, ecs_entity_t event);

// id_record.cpp
inline IdRecord *idr_get(const ecs_world_t *world, ecs_id_t id) {
    if (id < FLECS_HI_COMPONENT_ID) return world->low_idr[id];
    auto it = world->idrs.find(id);
    return it == world->idrs.end() ? nullptr : it->second;
}
IdRecord *idr_ensure(ecs_world_t *world, ecs_id_t id);
void idr_remove(ecs_world_t *world, ecs_id_t id);
void idr_unregister_table(ecs_world_t *world, ecs_table_t *table);
void idr_register_table(ecs_world_t *world, ecs_table_t *table);
void idr_free_all(ecs_world_t *world);

// table.cpp
ecs_table_t *table_find_or_create(ecs_world_t *world, const ecs_id_t *ids, int32_t count);
ecs_table_t *table_traverse_add(ecs_world_t *world, ecs_table_t *table, ecs_id_t id);
ecs_table_t *table_traverse_remove(ecs_world_t *world, ecs_table_t *table, ecs_id_t id);
int32_t table_type_index(const ecs_table_t *table, ecs_id_t id); // -1 when absent
inline int32_t table_column(const ecs_table_t *table, ecs_id_t id) { // -1 when absent or a tag
    if (id < FLECS_HI_COMPONENT_ID) return table->low_map[id] - 1 < 0 ? -1 : table->low_map[id] - 1;
    int32_t ti = table_type_index(table, id);
    return ti < 0 ? -1 : table->column_of[(size_t)ti];
}
inline void *table_ptr(const ecs_table_t *table, int32_t column, int32_t row) {
    const Column &c = table->columns[(size_t)column];
    return c.data + (size_t)row * (size_t)c.size;
}
int32_t table_append(ecs_world_t *world, ecs_table_t *table, ecs_entity_t entity);
void table_delete_row(ecs_world_t *world, ecs_table_t *table, int32_t row, bool destruct);
void table_move_row(ecs_world_t *world, ecs_entity_t entity, ecs_record_t *r, ecs_table_t *dst);
void table_retire(ecs_world_t *world, ecs_table_t *table);
void table_free(ecs_world_t *world, ecs_table_t *table);

// entity.cpp
void commit(ecs_world_t *world, ecs_entity_t entity, ecs_record_t *r, ecs_table_t *dst);
void add_id_now(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
void remove_id_now(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
void *ensure_now(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
void modified_now(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
void delete_now(ecs_world_t *world, ecs_entity_t entity);
void clear_now(ecs_world_t *world, ecs_entity_t entity);
const void *get_inherited(const ecs_world_t *world, const ecs_table_t *table, ecs_id_t id, int depth,
                          ecs_entity_t *src_out);
bool is_never_inherited(const ecs_world_t *world, ecs_id_t id);
ecs_entity_t new_entity(ecs_world_t *world, bool low_id);

// names.cpp
void name_index_remove(ecs_world_t *world, ecs_entity_t entity, ecs_table_t *table, int32_t row);
void name_index_add(ecs_world_t *world, ecs_entity_t entity, ecs_table_t *table, int32_t row);
void set_identifier_now(ecs_world_t *world, ecs_entity_t entity, ecs_entity_t kind, const char *name);
const char *identifier_of(const ecs_world_t *world, ecs_entity_t entity, ecs_entity_t kind);
ecs_entity_t parent_of_table(const ecs_world_t *world, const ecs_table_t *table);
void append_path(const ecs_world_t *world, std::string &out, ecs_entity_t parent,
                 ecs_entity_t child, const char *sep, const char *prefix);
char *to_c_str(const std::string &s);
// Identities of entities created while deferred, until the queue gives them a table.
void tableless_parent(ecs_world_t *world, ecs_entity_t entity, ecs_entity_t parent);
void tableless_name(ecs_world_t *world, ecs_entity_t entity, const char *name);
void tableless_forget(ecs_world_t *world, ecs_entity_t entity);
void tableless_forget_all(ecs_world_t *world);

// defer.cpp
void defer_op(ecs_world_t *world, CmdKind kind, ecs_entity_t entity, ecs_id_t id);
void *defer_value(ecs_world_t *world, CmdKind kind, ecs_entity_t entity, ecs_id_t id,
                  const ecs_type_info_t *ti);
void defer_string(ecs_world_t *world, CmdKind kind, ecs_entity_t entity, const char *str);
void defer_flush(ecs_world_t *world);
// False when a queued Remove or Clear takes `id` from `entity` before a command
// queued now would be applied.
bool defer_keeps(const ecs_world_t *world, ecs_entity_t entity, ecs_id_t id);
void defer_discard(ecs_world_t *world);

// query*.cpp
void query_on_table_created(ecs_world_t *world, ecs_table_t *table);
void query_on_table_deleted(ecs_world_t *world, ecs_table_t *table);
void query_release(QueryImpl *q);
void query_orphan_all(ecs_world_t *world);

// system.cpp / pipeline.cpp
void system_free(SystemImpl *s);
void pipeline_rebuild(ecs_world_t *world);
void pipeline_run(ecs_world_t *world, ecs_ftime_t delta_time);
void system_run(ecs_world_t *world, SystemImpl *s, QueryImpl *q, ecs_ftime_t delta_time, void *param);

// Objects owned by an entity through EcsPoly start with this header.
struct PolyHeader {
    uint32_t magic;
    void (*free)(void *self);
};
constexpr uint32_t PolyQueryMagic = 0x51525931;
constexpr uint32_t PolySystemMagic = 0x53595331;
// The object `entity` owns through (Poly, kind), or null when there is none or it is
// not one of `magic`'s.
void *poly_of(const ecs_world_t *world, ecs_entity_t entity, ecs_entity_t kind, uint32_t magic);

// builtin_hooks.cpp
void register_builtin_hooks(ecs_world_t *world);

// world.cpp
void bootstrap(ecs_world_t *world);

// builtin_traits.cpp, builtin_docs.cpp: what the builtins carry beyond their names,
// added once they all exist.
void bootstrap_traits(ecs_world_t *world);
void bootstrap_pipeline(ecs_world_t *world);
void bootstrap_docs(ecs_world_t *world);
void register_doc_hooks(ecs_world_t *world);

void log_error(const char *fmt, ...);

} // namespace ecs_impl
