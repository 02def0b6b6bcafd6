// Query evaluation: a backtracking search over the terms for each candidate table,
// producing results (whole tables, or single entities when $this is used beyond the
// source), and the iterator that walks them.
#include "query.h"

#include <algorithm>

namespace ecs_impl {

// Exact ids are found with a single type-index lookup. A wildcard pattern scans every id of the
// type and returns at the first one id_matches accepts.
static bool id_in_type(const ecs_table_t *table, ecs_id_t pattern) {
    if (!ecs_id_is_wildcard(pattern)) return table_type_index(table, pattern) >= 0;
    for (ecs_id_t id : table->ids)
        if (id_matches(pattern, id)) return true;
    return false;
}

// True when the table has any pair whose first element is rel, whatever its second element is.
// This is how (R, #0) terms are tested.
static bool has_rel(const ecs_table_t *table, uint32_t rel) {
    for (ecs_id_t id : table->ids)
        if (ECS_IS_PAIR(id) && ECS_PAIR_FIRST(id) == rel) return true;
    return false;
}

// The part of a query decided by a table's type: static required and negated terms,
// and the prefab/disabled rule.
bool table_passes(const QueryImpl *q, const ecs_table_t *table) {
    // Prefab and disabled tables are rejected unless the query opts in with match_prefab or
    // match_disabled.
    if ((table->flags & TableIsPrefab) && !q->match_prefab) return false;
    if ((table->flags & TableIsDisabled) && !q->match_disabled) return false;
    for (const Term &t : q->terms) {
        // Only static terms can be decided from the type. Optional terms never reject a table, so
        // they are skipped.
        if (!t.is_static || t.oper == EcsOptional) continue;
        // For a (R, #0) term, "present" means the table has no (R, *) pair at all. So EcsAnd
        // requires the relationship to be absent and EcsNot requires it to exist.
        bool present = t.second_none ? !has_rel(table, (uint32_t)t.first.entity) : id_in_type(table, t.id);
        if (t.oper == EcsAnd && !present) return false;
        if (t.oper == EcsNot && present) return false;
    }
    return true;
}

namespace {

// Search state for one materialization. vars holds the bindings made so far, this_table and
// this_row give the current $this candidate, and fields holds the partial solution that emit
// copies out.
struct Eval {
    const ecs_world_t *world;
    const QueryImpl *q;
    IterState *state;
    ecs_entity_t vars[FLECS_QUERY_VARIABLE_COUNT_MAX] = {};
    ecs_table_t *this_table = nullptr;
    int32_t this_row = -1;
    FieldValue fields[FLECS_TERM_COUNT_MAX];

    // Returns 0 in whole-table mode (this_row is -1), so per-entity checks see no entity there.
    ecs_entity_t this_entity() const { return this_row >= 0 ? this_table->entities[this_row] : 0; }

    // Unbound variables, wildcards and None references become EcsWildcard, so the pattern matches
    // any id in that position. $this resolves to the current row's entity. Ids are truncated to 32
    // bits here.
    uint32_t part(const TermRef &r) const {
        switch (r.kind) {
        case TermRef::Entity: return (uint32_t)r.entity;
        case TermRef::Var:
            if (r.var == 0) return (uint32_t)this_entity() ? (uint32_t)this_entity() : (uint32_t)EcsWildcard;
            return vars[r.var] ? (uint32_t)vars[r.var] : (uint32_t)EcsWildcard;
        case TermRef::Any: return (uint32_t)EcsAny;
        default: return (uint32_t)EcsWildcard;
        }
    }

    // A (R, #0) term yields the pair (R, 0).
    ecs_id_t pattern(const Term &t) const {
        if (!t.pair) return part(t.first);
        return ecs_pair(part(t.first), t.second_none ? 0 : part(t.second));
    }

    // Binds a variable element of the term to the matched id; false on conflict.
    bool bind(const TermRef &r, uint32_t index) {
        // $this and non-variable references never bind. A bound variable only checks that its low
        // 32 bits equal index. An unbound one takes alive_or_zero's result and fails if that is 0,
        // meaning the id is not alive.
        if (r.kind != TermRef::Var || r.var == 0) return true;
        ecs_entity_t e = alive_or_zero(world, index);
        if (vars[r.var]) return (uint32_t)vars[r.var] == index;
        vars[r.var] = e;
        return e != 0;
    }

    // Appends one Result, plus one slot per field and per variable, to the state's flat arrays.
    // field_base and var_base record where this result's slice starts. count is 1 for a single
    // entity, the table's count for a whole table, and 0 when there is no $this table.
    void emit() {
        Result res;
        res.table = this_table;
        res.offset = this_row >= 0 ? this_row : 0;
        res.count = this_table ? (this_row >= 0 ? 1 : this_table->count) : 0;
        res.set_fields = 0;
        res.up_fields = 0;
        res.this_entity = this_entity();
        res.field_base = state->ptrs.size();
        res.var_base = state->vars.size();
        for (int8_t f = 0; f < q->pub.field_count; f++) {
            const FieldValue &fv = fields[f];
            void *ptr = fv.ptr;
            // Fields on $this keep only a column until here, so the pointer is taken at the
            // result's own offset.
            if (fv.set && fv.column >= 0 && this_table) ptr = table_ptr(this_table, fv.column, res.offset);
            const ecs_type_info_t *ti = fv.set ? ecs_get_type_info(world, fv.id) : nullptr;
            state->ptrs.push_back(fv.set ? ptr : nullptr);
            state->ids.push_back(fv.id);
            state->sources.push_back(fv.src);
            // Fields whose id has no type info report size 0.
            state->sizes.push_back(ti ? ti->size : 0);
            if (fv.set) res.set_fields |= 1u << f;
            if (fv.up) res.up_fields |= 1u << f;
        }
        // Slot 0 is the $this entity, which is 0 for whole-table results.
        for (int8_t v = 0; v < q->pub.var_count; v++) state->vars.push_back(v == 0 ? res.this_entity : vars[v]);
        state->results.push_back(res);
    }

    // Calls `cb` for each id of the type that matches the term (self), binding variables.
    template <typename F>
    bool match_type(const Term &t, const ecs_table_t *table, int32_t row, ecs_entity_t src, bool up, F &cb) {
        // Returns whether anything matched. cb returning true tells the loop to stop enumerating
        // alternatives.
        ecs_id_t pat = pattern(t);
        // Fields on $this itself record only a column, because the row is unknown in whole-table
        // mode. Fields on another source or reached by traversal resolve a pointer now, which
        // stays null when row is -1 or the id has no column.
        auto value = [&](ecs_id_t id, int32_t type_index) {
            FieldValue fv;
            fv.id = id;
            fv.src = src;
            fv.set = true;
            fv.up = up;
            int16_t col = type_index >= 0 ? table->column_of[(size_t)type_index] : (int16_t)-1;
            if (src == 0 && !up)
                fv.column = col;
            else if (col >= 0 && row >= 0)
                fv.ptr = table_ptr(table, col, row);
            return fv;
        };
        // A (R, #0) match reports the (R, 0) pattern with no column, and returns true without
        // looking at cb's result.
        if (t.second_none) {
            if (has_rel(table, (uint32_t)t.first.entity)) return false;
            cb(value(pat, -1));
            return true;
        }
        // An entity with a base is matched as its own base first.
        bool any = false;
        // The entity being tested is the explicit source or the row's entity. In whole-table mode
        // it is 0, so the reflexive case only applies per entity.
        ecs_entity_t self = src ? src : (row >= 0 ? table->entities[row] : 0);
        // The entity is offered as (IsA, self) before its real IsA pairs, but only if the table
        // has any IsA pair. Bindings are restored after the callback so later candidates start
        // from the same state.
        if (t.reflexive && !up && self && (table->flags & TableHasIsA)) {
            ecs_entity_t saved[FLECS_QUERY_VARIABLE_COUNT_MAX];
            std::memcpy(saved, vars, sizeof(vars));
            if (bind(t.second, (uint32_t)self)) {
                any = true;
                bool stop = cb(value(ecs_pair(EcsIsA, self), -1));
                std::memcpy(vars, saved, sizeof(vars));
                if (stop) return true;
            }
        }
        // A fully concrete pattern needs one lookup. If it is absent, the result of the reflexive
        // step is returned.
        if (!ecs_id_is_wildcard(pat)) {
            int32_t ti = table_type_index(table, pat);
            if (ti < 0) return any;
            cb(value(pat, ti));
            return true;
        }
        // Each matching id is tried in type order. t.pair must agree with the id's kind, so a pair
        // pattern never accepts a plain id and the reverse.
        for (int32_t i = 0; i < table->type.count; i++) {
            ecs_id_t id = table->ids[(size_t)i];
            if (!id_matches(pat, id)) continue;
            if (t.pair != ECS_IS_PAIR(id)) continue;
            ecs_entity_t saved[FLECS_QUERY_VARIABLE_COUNT_MAX];
            std::memcpy(saved, vars, sizeof(vars));
            bool ok = t.pair ? bind(t.first, ECS_PAIR_FIRST(id)) && bind(t.second, ECS_PAIR_SECOND(id))
                             : bind(t.first, (uint32_t)id);
            if (ok) {
                any = true;
                bool stop = cb(value(id, i));
                std::memcpy(vars, saved, sizeof(vars));
                // Any references stop after the first successful candidate, since only existence
                // matters.
                if (stop || t.first.kind == TermRef::Any || t.second.kind == TermRef::Any) return true;
            } else {
                std::memcpy(vars, saved, sizeof(vars));
            }
        }
        return any;
    }

    // Self match, then up along the traversal relationship (first match wins).
    template <typename F>
    bool match_source(const Term &t, const ecs_table_t *table, int32_t row, ecs_entity_t src, F &cb, int depth = 0) {
        // A source whose record has no table is matched against world->root.
        if (!table) table = world->root;
        if (t.self && depth == 0 && match_type(t, table, row, src, false, cb)) return true;
        // A call at depth d looks at level d+1 ancestors. Stopping once depth exceeds 16 limits
        // the walk to 17 levels, which also ends cyclic traversal chains.
        if (!t.up || depth > 16) return false;
        for (ecs_id_t id : table->ids) {
            // Each (trav, target) pair is followed depth first. Targets that are not alive or have
            // no table are skipped, and the first ancestor that matches wins.
            if (!ECS_IS_PAIR(id) || ECS_PAIR_FIRST(id) != (uint32_t)t.trav) continue;
            ecs_entity_t target = alive_or_zero(world, ECS_PAIR_SECOND(id));
            ecs_record_t *r = target ? world->entities.get(target) : nullptr;
            if (!r || !r->table) continue;
            if (match_type(t, r->table, r->row, target, true, cb)) return true;
            if (match_source(t, r->table, r->row, target, cb, depth + 1)) return true;
        }
        return false;
    }

    // Dispatches on the term's source kind. The return value means "the term matched at least
    // once", which solve uses for Not and optional handling.
    template <typename F>
    bool match_term(const Term &t, F &cb) {
        switch (t.src.kind) {
        case TermRef::Var:
            if (t.src.var == 0) {
                // A $this-sourced term cannot match when there is no $this table, for example in a
                // query without $this.
                if (!this_table) return false;
                return match_source(t, this_table, this_row, 0, cb);
            }
            // A bound variable source is looked up through its record. A missing record fails the
            // term.
            if (vars[t.src.var]) {
                ecs_record_t *r = world->entities.get(vars[t.src.var]);
                if (!r) return false;
                return match_source(t, r->table, r->row, vars[t.src.var], cb);
            } else {
                // Enumerate the entities that have the id themselves.
                IdRecord *idr = idr_get(world, pattern(t));
                // Every entity in every table of the id record is tried as the source. A copy of
                // the table list is iterated, so the loop does not rely on that list staying
                // unchanged while callbacks run.
                if (!idr) return false;
                bool any = false;
                std::vector<TableRecord> tables = idr->tables;
                for (const TableRecord &tr : tables) {
                    for (int32_t row = 0; row < tr.table->count; row++) {
                        ecs_entity_t e = tr.table->entities[row];
                        vars[t.src.var] = e;
                        if (match_source(t, tr.table, row, e, cb)) any = true;
                        vars[t.src.var] = 0;
                        // For EcsNot one matching source is enough to reject, so enumeration stops
                        // at the first one.
                        if (any && t.oper == EcsNot) return true;
                    }
                }
                return any;
            }
        case TermRef::Entity: {
            ecs_record_t *r = world->entities.get(t.src.entity);
            if (!r) return false;
            return match_source(t, r->table, r->row, t.src.entity, cb);
        }
        case TermRef::Any:
        case TermRef::Wildcard: {
            // Does any entity have it? (as in "ChildOf(_, $this)": has $this children)
            ecs_id_t pat = pattern(t);
            IdRecord *idr = idr_get(world, pat);
            if (!idr) return false;
            for (const TableRecord &tr : idr->tables) {
                if (tr.table->count == 0) continue;
                FieldValue fv;
                fv.id = ecs_id_is_wildcard(pat) ? tr.table->ids[(size_t)tr.index] : pat;
                fv.src = EcsWildcard;
                fv.set = true;
                // cb is called once and the term always counts as matched, whatever cb returns.
                return cb(fv) || true;
            }
            return false;
        }
        case TermRef::None: {
            // With no source there is nothing to test: the field is set to the term id and the
            // term always matches.
            FieldValue fv;
            fv.id = t.id;
            fv.set = true;
            return cb(fv) || true;
        }
        }
        return false;
    }

    bool pred_matches(const Term &t) const {
        // Predicates need a per-entity $this, so they fail in whole-table mode.
        ecs_entity_t e = this_entity();
        if (!e) return false;
        const char *name = ecs_get_name(world, e);
        if (t.pred == Pred::Eq) {
            // "#" followed by digits compares against the entity's low 32 bits. For example, an
            // entity whose low bits are 42 matches "#42". Otherwise Eq needs the entity's name to
            // equal the text, and fails if the entity has no name.
            if (!t.pred_text.empty() && t.pred_text[0] == '#') return "#" + std::to_string((uint32_t)e) == t.pred_text;
            return name && t.pred_text == name;
        }
        // Match is a substring test on the name. pred_negate inverts only this branch.
        bool found = name && std::strstr(name, t.pred_text.c_str()) != nullptr;
        return t.pred_negate ? !found : found;
    }

    // Depth-first search over the terms in order. Each term sets its field and recurses, and
    // reaching the end emits one result.
    void solve(size_t k) {
        if (k == q->terms.size()) {
            emit();
            return;
        }
        const Term &t = q->terms[k];
        // Predicate terms only filter. Their field is marked set with the term id and no pointer.
        if (t.pred != Pred::None) {
            if (!pred_matches(t)) return;
            FieldValue fv;
            fv.id = t.id;
            fv.set = true;
            fields[t.field] = fv;
            solve(k + 1);
            return;
        }
        bool negate = t.oper == EcsNot;
        // For EcsNot a match stops enumeration without recursing, because any match rejects the
        // candidate. For other terms the field is overwritten per alternative and false is
        // returned so all alternatives are explored.
        auto cb = [&](const FieldValue &fv) -> bool {
            if (negate) return true;
            fields[t.field] = fv;
            solve(k + 1);
            return false;
        };
        // Bindings made by this term's alternatives are undone before the fallback below runs.
        ecs_entity_t saved[FLECS_QUERY_VARIABLE_COUNT_MAX];
        std::memcpy(saved, vars, sizeof(vars));
        bool any = match_term(t, cb);
        std::memcpy(vars, saved, sizeof(vars));
        // Any operator other than EcsAnd, such as Not or Optional, continues when nothing matched.
        // The field is left unset and its id is the pattern with the current bindings, so unbound
        // parts read as wildcards. An unmatched EcsAnd prunes the branch.
        if (!any && t.oper != EcsAnd) {
            FieldValue fv;
            fv.id = pattern(t);
            fields[t.field] = fv;
            solve(k + 1);
        }
    }

    void table(ecs_table_t *tbl, int32_t only_row) {
        // Tables rejected by static terms or by the empty rule are never searched.
        if (!table_passes(q, tbl)) return;
        if (tbl->count == 0 && !q->match_empty) return;
        this_table = tbl;
        // There are three modes. A constrained $this searches one row, per_entity queries search
        // every row, and all other queries search the table once with row -1.
        if (only_row >= 0) {
            this_row = only_row;
            solve(0);
        } else if (q->per_entity) {
            for (int32_t row = 0; row < tbl->count; row++) {
                this_row = row;
                solve(0);
            }
        } else {
            this_row = -1;
            solve(0);
        }
        this_table = nullptr;
        this_row = -1;
    }
};

// The required static term with the fewest tables gives the candidates.
const IdRecord *candidates(const QueryImpl *q) {
    // Only required static terms with a concrete first element qualify. (R, Any) is looked up as
    // the (R, *) record. A missing record means no table can match, so the caller gets nullptr and
    // produces nothing. Among terms with 50 and 3 tables, the 3-table record is chosen.
    const IdRecord *best = nullptr;
    for (const Term &t : q->terms) {
        if (!t.is_static || t.oper != EcsAnd || t.second_none) continue;
        if (t.first.kind != TermRef::Entity) continue;
        ecs_id_t id = t.id;
        if (ECS_IS_PAIR(id) && ECS_PAIR_SECOND(id) == (uint32_t)EcsAny)
            id = ecs_pair(ECS_PAIR_FIRST(id), EcsWildcard);
        const IdRecord *idr = idr_get(q->world, id);
        if (!idr) return nullptr; // nothing can match
        if (!best || idr->tables.size() < best->tables.size()) best = idr;
    }
    return best;
}

// Uses the same filter as candidates, so a nullptr from candidates can be read as "nothing
// matches" rather than "no candidate term".
bool has_required_static(const QueryImpl *q) {
    for (const Term &t : q->terms)
        if (t.is_static && t.oper == EcsAnd && !t.second_none && t.first.kind == TermRef::Entity) return true;
    return false;
}

} // namespace

// Runs the whole search at once and stores every result. Variables 1 and up that were set through
// ecs_iter_set_var are pre-bound. A query with no world yields no results.
void materialize(IterState *state) {
    state->materialized = true;
    state->cursor = 0;
    state->results.clear();
    state->ptrs.clear();
    state->ids.clear();
    state->sources.clear();
    state->sizes.clear();
    state->vars.clear();
    const QueryImpl *q = state->query;
    if (!q->world) return;
    Eval ev;
    ev.world = q->world;
    ev.q = q;
    ev.state = state;
    for (int8_t v = 1; v < q->pub.var_count; v++) ev.vars[v] = state->constrained[v];

    // A constrained $this searches only that entity's row. An entity with no record or no table
    // yields nothing.
    if (ecs_entity_t only = state->constrained[0]) {
        ecs_record_t *r = q->world->entities.get(only);
        if (r && r->table) ev.table(r->table, r->row);
        return;
    }
    // Without $this there are no candidate tables, so the search runs once with no table.
    if (!q->has_this) {
        ev.solve(0);
        return;
    }
    // Cached queries search their cached tables. Non-cached queries search the smallest candidate
    // list, or otherwise every non-null world table. Each list is copied before searching.
    if (q->cached) {
        std::vector<ecs_table_t *> tables;
        tables.reserve(q->matches.size());
        for (const CacheMatch &m : q->matches) tables.push_back(m.table);
        for (ecs_table_t *t : tables) ev.table(t, -1);
        return;
    }
    if (has_required_static(q)) {
        const IdRecord *idr = candidates(q);
        if (!idr) return;
        std::vector<ecs_table_t *> tables;
        tables.reserve(idr->tables.size());
        for (const TableRecord &tr : idr->tables) tables.push_back(tr.table);
        for (ecs_table_t *t : tables) ev.table(t, -1);
        return;
    }
    std::vector<ecs_table_t *> tables;
    for (ecs_table_t *t : q->world->tables)
        if (t) tables.push_back(t);
    for (ecs_table_t *t : tables) ev.table(t, -1);
}

// Reuses a pooled state when one is free. Only flags, cursor and constraints are reset, because
// the result arrays are cleared by materialize. The refcount increment is balanced by
// query_release in state_release.
IterState *state_acquire(QueryImpl *q) {
    IterState *s;
    if (!q->free_states.empty()) {
        s = q->free_states.back();
        q->free_states.pop_back();
    } else {
        s = new IterState();
    }
    s->query = q;
    s->materialized = false;
    s->cursor = 0;
    s->has_constraints = false;
    std::memset(s->constrained, 0, sizeof(s->constrained));
    q->refcount++; // an iteration keeps its query
    return s;
}

void state_release(IterState *s) {
    QueryImpl *q = s->query;
    // The state goes back into the query's pool before the reference is dropped.
    q->free_states.push_back(s);
    query_release(q);
}

void iter_init(ecs_iter_t &it, ecs_world_t *world, const ecs_query_t *query, IterStorage &storage) {
    // The iterator is zeroed, then its arrays point into storage, so values that next writes into
    // storage are visible through it.
    std::memset(&it, 0, sizeof(it));
    it.world = world;
    it.real_world = world;
    it.query = query;
    it.field_count = query->field_count;
    it.variable_count = query->var_count;
    it.variable_names = query->vars;
    it.ptrs = storage.ptrs;
    it.ids = storage.ids;
    it.sources = storage.sources;
    it.sizes = storage.sizes;
    it.variables = storage.vars;
}

} // namespace ecs_impl

using namespace ecs_impl;

// Each iterator holds a state and a query reference until next returns false or ecs_iter_fini
// runs. delta_time is only read when world is non-null.
ecs_iter_t ecs_query_iter(const ecs_world_t *world, const ecs_query_t *query) {
    ecs_iter_t it;
    IterState *s = state_acquire(impl_of(query));
    iter_init(it, const_cast<ecs_world_t *>(world), query, s->current);
    it.ctx = query->ctx;
    it.binding_ctx = query->binding_ctx;
    it.priv_ = s;
    it.next = ecs_query_next;
    if (world) it.delta_time = world->info.delta_time;
    return it;
}

// Fast path that walks the match cache directly with precomputed columns, without materializing.
// Empty tables are skipped unless match_empty is set. $this gets an entity only when the table has
// exactly one row.
static bool next_cached_trivial(ecs_iter_t *it, IterState *s) {
    QueryImpl *q = s->query;
    while (s->cursor < q->matches.size()) {
        const CacheMatch &m = q->matches[s->cursor++];
        ecs_table_t *table = m.table;
        if (table->count == 0 && !q->match_empty) continue;
        for (int8_t f = 0; f < q->pub.field_count; f++) {
            int16_t col = m.columns[f];
            s->current.ptrs[f] = col >= 0 ? table->columns[(size_t)col].data : nullptr;
            s->current.ids[f] = q->field_ids[f];
            s->current.sources[f] = 0;
            s->current.sizes[f] = q->field_sizes[f];
        }
        it->table = table;
        it->entities = table->entities;
        it->offset = 0;
        it->count = table->count;
        it->set_fields = m.set_fields;
        it->up_fields = 0;
        s->current.vars[0].entity = table->count == 1 ? table->entities[0] : 0;
        s->current.vars[0].range = ecs_table_range_t{table, 0, table->count};
        return true;
    }
    return false;
}

bool ecs_query_next(ecs_iter_t *it) {
    auto *s = static_cast<IterState *>(it->priv_);
    if (!s) return false;
    QueryImpl *q = s->query;
    // Constraints force the slow path, because the cache ignores them. The first call there
    // materializes, and each later call copies one result's slice into current.
    if (q->trivial && q->cached && !s->has_constraints && q->world) {
        if (next_cached_trivial(it, s)) return true;
    } else {
        if (!s->materialized) materialize(s);
        if (s->cursor < s->results.size()) {
            const Result &r = s->results[s->cursor++];
            for (int8_t f = 0; f < q->pub.field_count; f++) {
                s->current.ptrs[f] = s->ptrs[r.field_base + (size_t)f];
                s->current.ids[f] = s->ids[r.field_base + (size_t)f];
                s->current.sources[f] = s->sources[r.field_base + (size_t)f];
                s->current.sizes[f] = s->sizes[r.field_base + (size_t)f];
            }
            for (int8_t v = 0; v < q->pub.var_count; v++) {
                s->current.vars[v].entity = s->vars[r.var_base + (size_t)v];
                s->current.vars[v].range = ecs_table_range_t{nullptr, 0, 0};
            }
            // Only $this gets a table range. The other variables get an empty range.
            s->current.vars[0].range = ecs_table_range_t{r.table, r.offset, r.count};
            // A whole-table result that holds one row still reports that row's entity as $this.
            if (!r.this_entity && r.count == 1 && r.table) s->current.vars[0].entity = r.table->entities[r.offset];
            it->table = r.table;
            it->offset = r.offset;
            it->count = r.count;
            it->entities = r.table ? r.table->entities + r.offset : nullptr;
            it->set_fields = r.set_fields;
            it->up_fields = r.up_fields;
            return true;
        }
    }
    // On exhaustion the state is released and priv_ is cleared, so later next or fini calls do
    // nothing.
    it->priv_ = nullptr;
    it->count = 0;
    state_release(s);
    return false;
}

bool ecs_iter_next(ecs_iter_t *it) { return it->next ? it->next(it) : false; }

void ecs_iter_fini(ecs_iter_t *it) {
    // After next has returned false, priv_ is null and nothing is released twice.
    auto *s = static_cast<IterState *>(it->priv_);
    if (!s) return;
    it->priv_ = nullptr;
    state_release(s);
}

void ecs_iter_set_var(ecs_iter_t *it, int32_t var_id, ecs_entity_t entity) {
    auto *s = static_cast<IterState *>(it->priv_);
    // Constraints are ignored once results are materialized. Setting entity 0 still forces the
    // slow path but leaves the variable unconstrained.
    if (!s || var_id < 0 || var_id >= FLECS_QUERY_VARIABLE_COUNT_MAX || s->materialized) return;
    s->constrained[var_id] = entity;
    s->has_constraints = true;
}

ecs_entity_t ecs_iter_get_var(ecs_iter_t *it, int32_t var_id) {
    // Values come from the current result and are 0 before the first next.
    if (var_id < 0 || var_id >= it->variable_count || !it->variables) return 0;
    return it->variables[var_id].entity;
}

ecs_table_t *ecs_iter_get_var_as_table(ecs_iter_t *it, int32_t var_id) {
    // Only $this carries a table range. Other variables return nullptr.
    if (var_id < 0 || var_id >= it->variable_count || !it->variables) return nullptr;
    return it->variables[var_id].range.table;
}

bool ecs_query_has(const ecs_query_t *query, ecs_entity_t entity, ecs_iter_t *it) {
    *it = ecs_query_iter(query->world, query);
    // A dead or zero entity releases the state at once. On a match the iterator stays live, and
    // the caller must finish or exhaust it.
    if (!entity || !query->world || !ecs_is_alive(query->world, entity)) {
        ecs_iter_fini(it);
        return false;
    }
    ecs_iter_set_var(it, 0, entity);
    return ecs_query_next(it);
}

bool ecs_query_is_true(const ecs_query_t *query) {
    // Only the first result is needed. fini releases the state when next has not already done so.
    ecs_iter_t it = ecs_query_iter(query->world, query);
    bool result = ecs_query_next(&it);
    ecs_iter_fini(&it);
    return result;
}

// Results with count 0, from queries without a $this table, count as 1 each.
int32_t ecs_query_count(const ecs_query_t *query) {
    int32_t count = 0;
    ecs_iter_t it = ecs_query_iter(query->world, query);
    while (ecs_query_next(&it)) count += it.count ? it.count : 1;
    return count;
}

// ---- Fields ----

void *ecs_field_w_size(const ecs_iter_t *it, size_t, int8_t index) {
    // The size argument is not checked. Unset fields return nullptr.
    if (index < 0 || index >= it->field_count) return nullptr;
    return it->ptrs[index];
}

bool ecs_field_is_set(const ecs_iter_t *it, int8_t index) {
    // Reads bit index of set_fields, so field 2 tests mask 4.
    return index >= 0 && index < it->field_count && ((it->set_fields >> index) & 1u);
}

bool ecs_field_is_self(const ecs_iter_t *it, int8_t index) {
    // Fields sourced from EcsWildcard or another entity are not self.
    return index >= 0 && index < it->field_count && it->sources[index] == 0;
}

bool ecs_field_is_readonly(const ecs_iter_t *it, int8_t index) {
    // Only EcsIn counts as read-only. EcsInOutDefault does not.
    if (!it->query || index < 0 || index >= it->field_count) return false;
    return it->query->terms[index].inout == EcsIn;
}

ecs_id_t ecs_field_id(const ecs_iter_t *it, int8_t index) {
    // An index out of range returns 0.
    return index >= 0 && index < it->field_count ? it->ids[index] : 0;
}

ecs_entity_t ecs_field_src(const ecs_iter_t *it, int8_t index) {
    return index >= 0 && index < it->field_count ? it->sources[index] : 0;
}

size_t ecs_field_size(const ecs_iter_t *it, int8_t index) {
    // Fields whose id has no type info report 0.
    return index >= 0 && index < it->field_count ? (size_t)it->sizes[index] : 0;
}
