// Compiled queries: resolved terms, the match cache and iteration state.
#pragma once
#include "private.h"

namespace ecs_impl {

struct TermRef {
    enum Kind : uint8_t { None, Entity, Var, Wildcard, Any };
    Kind kind = None;
    int8_t var = -1;
    ecs_entity_t entity = 0;
};

enum class Pred : uint8_t { None, Eq, Match };

struct Term {
    int8_t field = 0;
    int16_t oper = EcsAnd;
    int16_t inout = EcsInOutDefault;
    TermRef src, first, second;
    bool pair = false;
    bool second_none = false; // (R, #0): the entity has no (R, *) pair
    bool reflexive = false;   // (IsA, $var) or (IsA, *): an entity with a base also matches itself
    bool self = true, up = false;
    ecs_entity_t trav = 0; // followed up from the source; 0 when matched on the source only
    ecs_id_t id = 0; // with wildcards where the term has variables or wildcards
    bool is_static = false; // decided by the table's type alone
    Pred pred = Pred::None;
    std::string pred_text;
    bool pred_negate = false;
};

// A cached table with the columns of each field (trivial queries only).
struct CacheMatch {
    ecs_table_t *table;
    int16_t columns[FLECS_TERM_COUNT_MAX];
    ecs_termset_t set_fields;
};

struct FieldValue {
    int16_t column = -1; // column in the $this table, for fields matched on $this
    void *ptr = nullptr; // value of a field matched on another entity
    ecs_id_t id = 0;
    ecs_entity_t src = 0;
    bool set = false;
    bool up = false;
};

struct Result {
    ecs_table_t *table;
    int32_t offset, count;
    ecs_termset_t set_fields, up_fields;
    ecs_entity_t this_entity;
    size_t field_base, var_base;
};

// What an iterator's field and variable arrays point at.
struct IterStorage {
    void *ptrs[FLECS_TERM_COUNT_MAX];
    ecs_id_t ids[FLECS_TERM_COUNT_MAX];
    ecs_entity_t sources[FLECS_TERM_COUNT_MAX];
    ecs_size_t sizes[FLECS_TERM_COUNT_MAX];
    ecs_var_t vars[FLECS_QUERY_VARIABLE_COUNT_MAX];
};

struct IterState {
    struct QueryImpl *query = nullptr;
    bool materialized = false;
    size_t cursor = 0;
    ecs_entity_t constrained[FLECS_QUERY_VARIABLE_COUNT_MAX] = {};
    bool has_constraints = false;
    std::vector<Result> results;
    std::vector<void *> ptrs;
    std::vector<ecs_id_t> ids;
    std::vector<ecs_entity_t> sources;
    std::vector<ecs_size_t> sizes;
    std::vector<ecs_entity_t> vars;
    // What the iterator points at for the current result.
    IterStorage current;
    ecs_entity_t it_entity = 0;
};

struct QueryImpl {
    PolyHeader hdr;
    ecs_query_t pub;
    ecs_world_t *world = nullptr;
    std::vector<Term> terms; // in evaluation order
    std::string var_names[FLECS_QUERY_VARIABLE_COUNT_MAX];
    int refcount = 1;
    bool cached = false;
    bool trivial = false;
    bool per_entity = false; // results are single entities ($this used beyond the source)
    bool has_this = false;
    bool match_prefab = false, match_disabled = false, match_empty = false;
    ecs_id_t field_ids[FLECS_TERM_COUNT_MAX] = {};
    ecs_size_t field_sizes[FLECS_TERM_COUNT_MAX] = {};
    std::vector<CacheMatch> matches;
    std::vector<IterState *> free_states;
    ecs_ctx_free_t ctx_free = nullptr;
    ecs_ctx_free_t binding_ctx_free = nullptr;
};

inline QueryImpl *impl_of(const ecs_query_t *q) { return static_cast<QueryImpl *>(q->impl); }

bool table_passes(const QueryImpl *q, const ecs_table_t *table);
void cache_match_table(QueryImpl *q, ecs_table_t *table);
void materialize(IterState *state);
IterState *state_acquire(QueryImpl *q);
// A zeroed iterator over `query` in `world` whose arrays are those of `storage`.
void iter_init(ecs_iter_t &it, ecs_world_t *world, const ecs_query_t *query, IterStorage &storage);
void state_release(IterState *state);

} // namespace ecs_impl
