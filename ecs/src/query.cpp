// Query creation: resolving terms, variables and traversal, binding to an entity,
// keeping the cache of matched tables up to date, and freeing.
#include "query.h"

#include <algorithm>

namespace ecs_impl {

// An empty term ends the term list. Only id, first and source are checked, by id or by name, so a
// term that gives only a second counts as empty.
static bool term_is_empty(const ecs_term_t &t) {
    return !t.id && !t.first.id && !t.first.name && !t.src.id && !t.src.name;
}

// Resolves the references of one query's terms into TermRefs. It registers variables on the query
// as it meets them and keeps the message of the first failure in `error`.
struct Resolver {
    ecs_world_t *world;
    QueryImpl *q;
    std::string error;

    // A leading '$' is dropped, and "this" or an empty name is variable 0, so "$x" and "x" both
    // give the same index. Other names are searched from 1. A new name is appended and stored in
    // var_names, and pub.vars points at that copy. At FLECS_QUERY_VARIABLE_COUNT_MAX variables it
    // returns -1 with an error.
    int8_t var_index(std::string_view name) {
        if (!name.empty() && name[0] == '$') name.remove_prefix(1);
        if (name == "this" || name.empty()) return 0;
        for (int8_t i = 1; i < q->pub.var_count; i++)
            if (q->var_names[i] == name) return i;
        if (q->pub.var_count >= FLECS_QUERY_VARIABLE_COUNT_MAX) {
            error = "too many variables";
            return -1;
        }
        int8_t index = q->pub.var_count++;
        q->var_names[index] = std::string(name);
        q->pub.vars[index] = q->var_names[index].c_str();
        return index;
    }

    // Resolves one term element; `is_src` gives $this as the default.
    bool resolve(ecs_term_ref_t &ref, TermRef &out, bool is_src) {
        // The flag bits and the entity part of ref.id are handled apart, so that flags such as
        // traversal survive the rewrite of the id.
        ecs_entity_t flags = ref.id & EcsTermRefFlags;
        ecs_entity_t id = ref.id & ~EcsTermRefFlags;
        // A name is resolved unless EcsIsName marks it as literal text. A '$' prefix or the
        // variable flag makes it a variable, and variable 0 also carries EcsThis.
        if (ref.name && !(flags & EcsIsName)) {
            std::string_view name(ref.name);
            if ((flags & EcsIsVariable) || (!name.empty() && name[0] == '$')) {
                out.kind = TermRef::Var;
                out.var = var_index(name);
                if (out.var < 0) return false;
                ref.id = flags | EcsIsVariable | (out.var == 0 ? EcsThis : 0);
                return true;
            }
            // "*" and "_" become the wildcard and any ids. "#0" and "0" mean explicitly nothing
            // and are marked EcsIsEntity, so they never fall back to $this. Any other name is
            // looked up and fails when not found.
            if (name == "*") id = EcsWildcard;
            else if (name == "_") id = EcsAny;
            else if (name == "#0" || name == "0") {
                out.kind = TermRef::None;
                ref.id = flags | EcsIsEntity;
                return true;
            } else {
                id = ecs_lookup(world, ref.name);
                if (!id) {
                    error = "unresolved identifier '" + std::string(name) + "'";
                    return false;
                }
            }
        }
        // With the variable flag but no name, var_index("") gives 0, so the reference binds to
        // $this.
        if (id == EcsThis || (flags & EcsIsVariable)) {
            out.kind = TermRef::Var;
            out.var = id == EcsThis ? 0 : var_index(ref.name ? ref.name : "");
            if (out.var < 0) return false;
            ref.id = (flags & ~EcsIsName) | EcsIsVariable | (out.var == 0 ? EcsThis : 0);
            return true;
        }
        if (id == EcsWildcard) {
            out.kind = TermRef::Wildcard;
        } else if (id == EcsAny) {
            out.kind = TermRef::Any;
        } else if (!id) {
            // A source with no id defaults to $this unless EcsIsEntity asks for no source. For
            // first and second, a zero id means no reference.
            if (is_src && !(flags & EcsIsEntity)) {
                out.kind = TermRef::Var;
                out.var = 0;
                ref.id = flags | EcsIsVariable | EcsThis;
                return true;
            }
            out.kind = TermRef::None;
        } else {
            // A concrete id must be alive, and its alive form replaces the given one in both the
            // TermRef and ref.id.
            ecs_entity_t alive = ecs_get_alive(world, id);
            if (!alive) {
                error = "invalid entity in term";
                return false;
            }
            out.kind = TermRef::Entity;
            out.entity = alive;
            id = alive;
        }
        // The variable and name flags are dropped, and EcsIsEntity is set for a None reference, so
        // the stored term shows an explicit empty reference.
        ref.id = (flags & ~(EcsIsVariable | EcsIsName)) | id | (out.kind == TermRef::None ? EcsIsEntity : 0);
        return true;
    }
};

static bool ref_is_this(const TermRef &r) { return r.kind == TermRef::Var && r.var == 0; }

// Builds the 32-bit half of an id pattern. An entity gives its own value and Any gives EcsAny.
// Wildcards, variables and None all give EcsWildcard, so (ChildOf, $p) matches as (ChildOf, *).
static uint32_t pattern_part(const TermRef &r) {
    switch (r.kind) {
    case TermRef::Entity: return (uint32_t)r.entity;
    case TermRef::Any: return (uint32_t)EcsAny;
    default: return (uint32_t)EcsWildcard;
    }
}

// Only components carrying (OnInstantiate, Inherit) may be found on a base. A zero component is
// never inheritable.
static bool inheritable(const ecs_world_t *world, ecs_entity_t component) {
    return component && ecs_has_id(world, component, ecs_pair(EcsOnInstantiate, EcsInherit));
}

static bool compile_term(Resolver &res, ecs_term_t &t, Term &out) {
    ecs_world_t *world = res.world;
    // A term given only by `id` is split into first and second. Pair halves must be alive, except
    // wildcard and any, which are kept as they are.
    if (t.id && !t.first.id && !t.first.name) {
        if (ECS_IS_PAIR(t.id)) {
            t.first.id = ecs_get_alive(world, ECS_PAIR_FIRST(t.id));
            t.second.id = ecs_get_alive(world, ECS_PAIR_SECOND(t.id));
            if (ECS_PAIR_FIRST(t.id) == (uint32_t)EcsWildcard) t.first.id = EcsWildcard;
            if (ECS_PAIR_SECOND(t.id) == (uint32_t)EcsWildcard) t.second.id = EcsWildcard;
            if (ECS_PAIR_FIRST(t.id) == (uint32_t)EcsAny) t.first.id = EcsAny;
            if (ECS_PAIR_SECOND(t.id) == (uint32_t)EcsAny) t.second.id = EcsAny;
            if (!t.first.id || !t.second.id) {
                res.error = "invalid pair in term";
                return false;
            }
        } else {
            t.first.id = t.id;
        }
    }
    if (!res.resolve(t.first, out.first, false)) return false;
    if (out.first.kind == TermRef::None) {
        res.error = "term has no id";
        return false;
    }
    // PredEq and PredMatch terms are name filters. The second is text, or an entity written as
    // "#<index>". A Match text starting with '!' is negated: "!foo" gives pred_negate with the
    // text "foo".
    if (out.first.kind == TermRef::Entity && (out.first.entity == EcsPredEq || out.first.entity == EcsPredMatch)) {
        out.pred = out.first.entity == EcsPredEq ? Pred::Eq : Pred::Match;
        std::string text = t.second.name ? t.second.name : "";
        if (!t.second.name && t.second.id) {
            ecs_entity_t e = ecs_get_alive(world, t.second.id & ~EcsTermRefFlags);
            if (!e) {
                res.error = "invalid entity in term";
                return false;
            }
            text = "#" + std::to_string((uint32_t)e);
        }
        if (out.pred == Pred::Match && !text.empty() && text[0] == '!') {
            out.pred_negate = true;
            text.erase(0, 1);
        }
        out.pred_text = text;
        if (!res.resolve(t.src, out.src, true)) return false;
        if (!ref_is_this(out.src)) {
            res.error = "name filters apply to $this only";
            return false;
        }
        out.id = t.first.id;
        t.id = out.id;
        return true;
    }
    bool has_second = t.second.id || t.second.name;
    if (has_second) {
        bool second_self = (t.second.id & EcsSelf) != 0;
        if (!res.resolve(t.second, out.second, false)) return false;
        out.pair = true;
        out.second_none = out.second.kind == TermRef::None;
        // Every instance is also its own base, unless the target is asked for as is
        // (`$base|self`).
        bool open_target = out.second.kind == TermRef::Wildcard || (out.second.kind == TermRef::Var && out.second.var != 0);
        // For example, (IsA, *) and (IsA, $base) are reflexive. (IsA, Foo), (IsA, $this) and (IsA,
        // $base|self) are not.
        out.reflexive = out.first.kind == TermRef::Entity && out.first.entity == EcsIsA && open_target && !second_self;
    }
    if (!res.resolve(t.src, out.src, true)) return false;

    // Only the traversal bits given on the source decide between explicit up traversal and the
    // implicit IsA lookup below.
    ecs_entity_t trav_flags = t.src.id & EcsTraverseFlags;
    // An explicit up follows ChildOf unless told otherwise; a component that is
    // shared through IsA is looked for on the bases too unless the term says self.
    ecs_entity_t default_trav = 0;
    if (trav_flags & (EcsUp | EcsCascade)) {
        out.up = true;
        out.self = (trav_flags & EcsSelf) != 0;
        default_trav = EcsChildOf;
    } else if (!(trav_flags & EcsSelf) && out.first.kind == TermRef::Entity && inheritable(world, out.first.entity)) {
        out.up = true;
        out.self = true;
        default_trav = EcsIsA;
    }
    if (out.up) {
        // A traversal relationship given on the term must be alive. Otherwise the default chosen
        // above is used.
        out.trav = t.trav ? ecs_get_alive(world, t.trav) : default_trav;
        if (!out.trav) {
            res.error = "invalid traversal relationship";
            return false;
        }
        // Only what instances share with their bases may be found on a base.
        if (out.trav == EcsIsA && out.first.kind == TermRef::Entity && !inheritable(world, out.first.entity)) {
            std::string path;
            append_path(world, path, 0, out.first.entity, ".", nullptr);
            res.error = "IsA traversal not allowed for '" + path + "', add the (OnInstantiate, Inherit) trait";
            return false;
        }
    }
    out.oper = t.oper;
    out.inout = t.inout;
    // Or and other operators are refused at compile time.
    if (out.oper != EcsAnd && out.oper != EcsNot && out.oper != EcsOptional) {
        res.error = "unsupported operator";
        return false;
    }
    // Variable halves become wildcards in the id. A pair with no second gets 0 as its target.
    if (out.pair)
        out.id = ecs_pair(pattern_part(out.first), out.second_none ? 0 : pattern_part(out.second));
    else
        out.id = pattern_part(out.first);
    // The compiled id and traversal are written back to the public term. Source traversal flags
    // are filled in only when none were given, so the stored term shows the traversal in effect.
    t.id = out.id;
    t.trav = out.up ? out.trav : 0;
    if (!(t.src.id & EcsTraverseFlags)) t.src.id |= out.up ? (EcsSelf | EcsUp) : EcsSelf;
    return true;
}

// A name filter always applies to $this, so it counts as a reference to it.
static bool references_this(const Term &t) {
    return ref_is_this(t.first) || ref_is_this(t.second) || t.pred != Pred::None;
}

static bool mentions(const Term &t, ecs_entity_t e) {
    return (t.first.kind == TermRef::Entity && t.first.entity == e) ||
           (t.second.kind == TermRef::Entity && t.second.entity == e);
}

// Only for trivial queries: for each field it records the column, or -1 for a tag or an absent id.
// set_fields gets a bit for each id the table holds, except for Not terms. One table_type_index
// lookup is enough because a trivial query has no wildcard ids.
static void fill_trivial(QueryImpl *q, CacheMatch &m) {
    m.set_fields = 0;
    for (const Term &t : q->terms) {
        int32_t ti = table_type_index(m.table, t.id);
        m.columns[t.field] = ti >= 0 ? m.table->column_of[(size_t)ti] : (int16_t)-1;
        if (ti >= 0 && t.oper != EcsNot) m.set_fields |= 1u << t.field;
    }
}

void cache_match_table(QueryImpl *q, ecs_table_t *table) {
    // Tables that fail table_passes are never cached, and columns are precomputed only when the
    // query is trivial.
    if (!table_passes(q, table)) return;
    CacheMatch m;
    m.table = table;
    if (q->trivial) fill_trivial(q, m);
    q->matches.push_back(m);
}

static void query_free(void *poly) { query_release(static_cast<QueryImpl *>(poly)); }

// Only the last release frees the query. An orphaned query has no world and skips the world's
// list. The context free callbacks run, and the pooled iterator states are deleted.
void query_release(QueryImpl *q) {
    if (--q->refcount > 0) return;
    if (q->world) {
        auto &all = q->world->queries;
        all.erase(std::remove(all.begin(), all.end(), q), all.end());
    }
    if (q->ctx_free) q->ctx_free(q->pub.ctx);
    if (q->binding_ctx_free) q->binding_ctx_free(q->pub.binding_ctx);
    for (IterState *s : q->free_states) delete s;
    delete q;
}

// Detaches every query from the world. Later releases then skip the world's list, and cached
// matches are dropped because they point into the world's tables.
void query_orphan_all(ecs_world_t *world) {
    for (QueryImpl *q : world->queries) {
        q->world = nullptr;
        q->pub.world = nullptr;
        q->matches.clear();
    }
    world->queries.clear();
}

void query_on_table_created(ecs_world_t *world, ecs_table_t *table) {
    for (QueryImpl *q : world->queries)
        if (q->cached) cache_match_table(q, table);
}

// Removes every match for the table from each cached query. Uncached queries keep no matches, so
// they are skipped.
void query_on_table_deleted(ecs_world_t *world, ecs_table_t *table) {
    for (QueryImpl *q : world->queries) {
        if (!q->cached) continue;
        auto &m = q->matches;
        m.erase(std::remove_if(m.begin(), m.end(), [&](const CacheMatch &c) { return c.table == table; }), m.end());
    }
}

// Shows a refused term of an expression as the expression writes it. Only a failed
// query pays for the second parse.
static void append_term_in_expr(ecs_world_t *world, const char *expr, int term) {
    // Parses the expression again only to get the source text of each term. The descriptor and
    // error from this second parse are thrown away.
    ecs_query_desc_t again{};
    std::vector<std::string> texts;
    std::string ignored;
    world->expr_parser(world, expr, &again, &texts, &ignored);
    if ((size_t)term < texts.size())
        world->query_error += "\nexpr: " + std::string(expr) + "\n > " + texts[(size_t)term] + "\n";
}

} // namespace ecs_impl

using namespace ecs_impl;

ecs_query_t *ecs_query_init(ecs_world_t *world, const ecs_query_desc_t *desc) {
    // The error is cleared at the start, so ecs_query_error always reports the latest call.
    world->query_error.clear();
    ecs_query_desc_t local;
    // An expression is parsed into a copy of the descriptor, so the caller's descriptor is never
    // changed.
    if (desc->expr && *desc->expr) {
        if (!world->expr_parser) {
            world->query_error = "query expressions are not supported";
            return nullptr;
        }
        local = *desc;
        std::string error;
        if (!world->expr_parser(world, desc->expr, &local, nullptr, &error)) {
            world->query_error = error;
            return nullptr;
        }
        desc = &local;
    }

    auto *q = new QueryImpl();
    q->hdr.magic = PolyQueryMagic;
    q->hdr.free = query_free;
    // Variable 0 is always "this", so var_count starts at 1.
    std::memset(&q->pub, 0, sizeof(q->pub));
    q->pub.impl = q;
    q->pub.world = world;
    q->world = world;
    q->var_names[0] = "this";
    q->pub.vars[0] = q->var_names[0].c_str();
    q->pub.var_count = 1;

    Resolver res{world, q, {}};
    std::vector<Term> terms;
    int count = 0;
    // Terms end at the first empty one or at FLECS_TERM_COUNT_MAX.
    for (; count < FLECS_TERM_COUNT_MAX && !term_is_empty(desc->terms[count]); count++) {
        q->pub.terms[count] = desc->terms[count];
        Term t;
        t.field = (int8_t)count;
        // On failure the query is not yet in the world's list, so it is deleted directly rather
        // than released.
        if (!compile_term(res, q->pub.terms[count], t)) {
            world->query_error = res.error;
            if (desc->expr && *desc->expr) append_term_in_expr(world, desc->expr, count);
            delete q;
            return nullptr;
        }
        q->pub.terms[count].field_index = (int8_t)count;
        // Names point at the caller's strings; keep only what the query owns.
        ecs_term_ref_t *refs[] = {&q->pub.terms[count].src, &q->pub.terms[count].first, &q->pub.terms[count].second};
        const TermRef *compiled[] = {&t.src, &t.first, &t.second};
        for (int r = 0; r < 3; r++)
            refs[r]->name = compiled[r]->kind == TermRef::Var ? q->var_names[compiled[r]->var].c_str() : nullptr;
        // A name filter's text lives in pred_text, so the second's name is cleared.
        if (t.pred != Pred::None) q->pub.terms[count].second.name = nullptr;
        terms.push_back(std::move(t));
    }
    q->pub.term_count = (int8_t)count;
    q->pub.field_count = (int8_t)count;
    q->pub.flags = desc->flags;
    q->pub.ctx = desc->ctx;
    q->pub.binding_ctx = desc->binding_ctx;
    q->ctx_free = desc->ctx_free;
    q->binding_ctx_free = desc->binding_ctx_free;

    // The prefab and disabled matching flags come from the descriptor. They are also turned on
    // when a term names Prefab or Disabled.
    q->match_prefab = (desc->flags & EcsQueryMatchPrefab) != 0;
    q->match_disabled = (desc->flags & EcsQueryMatchDisabled) != 0;
    q->match_empty = (desc->flags & EcsQueryMatchEmptyTables) != 0;
    bool trivial = true;
    for (Term &t : terms) {
        if (mentions(t, EcsPrefab)) q->match_prefab = true;
        if (mentions(t, EcsDisabled)) q->match_disabled = true;
        if (ref_is_this(t.src) || references_this(t)) q->has_this = true;
        // A reflexive match binds the target to each entity on its own.
        if (references_this(t) || (t.reflexive && ref_is_this(t.src))) q->per_entity = true;
        bool concrete_first = t.first.kind == TermRef::Entity || t.first.kind == TermRef::Wildcard ||
                              t.first.kind == TermRef::Any;
        bool concrete_second = !t.pair || t.second.kind == TermRef::Entity || t.second.kind == TermRef::Wildcard ||
                               t.second.kind == TermRef::Any || t.second_none;
        // A static term has a $this source, no traversal and no name filter, and its halves are
        // entities, wildcards, any or absent, never variables. A query is trivial only when every
        // term is static, no id is a wildcard or a pair with no target, and the query uses $this.
        t.is_static = ref_is_this(t.src) && !t.up && t.pred == Pred::None && concrete_first && concrete_second;
        if (!t.is_static || ecs_id_is_wildcard(t.id) || t.second_none) trivial = false;
        ecs_id_t field_id = t.id;
        q->field_ids[t.field] = field_id;
        // Wildcard fields and ids without type info get a size of 0. data_fields marks only
        // non-filter terms that have a type.
        const ecs_type_info_t *ti = ecs_id_is_wildcard(field_id) ? nullptr : ecs_get_type_info(world, field_id);
        q->field_sizes[t.field] = ti ? ti->size : 0;
        if (ti && t.pred == Pred::None) q->pub.data_fields |= 1u << t.field;
    }
    if (!q->has_this) trivial = false;
    q->trivial = trivial;
    // Evaluation order: required terms first, then name filters, optional and negated ones.
    auto rank = [](const Term &t) {
        if (t.pred != Pred::None) return 1;
        if (t.oper == EcsAnd) return 0;
        return t.oper == EcsOptional ? 2 : 3;
    };
    std::stable_sort(terms.begin(), terms.end(), [&](const Term &a, const Term &b) { return rank(a) < rank(b); });
    q->terms = std::move(terms);

    ecs_query_cache_kind_t kind = desc->cache_kind;
    // Only queries using $this are cached. Auto and All always cache, and Default caches only when
    // the query is bound to an entity.
    q->cached = q->has_this && (kind == EcsQueryCacheAuto || kind == EcsQueryCacheAll ||
                                (kind == EcsQueryCacheDefault && desc->entity));
    if (q->cached) q->pub.flags |= EcsQueryIsCached;
    if (q->trivial) q->pub.flags |= EcsQueryIsTrivial;
    if (q->has_this) q->pub.flags |= EcsQueryHasThis;
    // The query joins the world's list before existing tables are matched, so tables created later
    // are matched through query_on_table_created.
    world->queries.push_back(q);
    if (q->cached) {
        for (ecs_table_t *table : world->tables)
            if (table) cache_match_table(q, table);
    }

    if (desc->entity) {
        ecs_entity_t e = desc->entity;
        // A dead entity is reported after registration, so query_release also takes the query back
        // out of the world's list.
        if (!ecs_is_alive(world, e)) {
            world->query_error = "query entity is not alive";
            query_release(q);
            return nullptr;
        }
        q->pub.entity = e;
        // The entity owns the query through (Poly, Query); setting it replaces (and
        // releases) a query the entity had before.
        EcsPoly poly{q};
        // The EcsQuery tag is added first, then the Poly value is moved in, which leaves the local
        // `poly` to show whether ownership moved.
        ecs_add_id(world, e, EcsQuery);
        ecs_set_id_move(world, e, ecs_pair(ecs_id(EcsPoly), EcsQuery), sizeof(EcsPoly), &poly);
        if (poly.poly) query_release(q); // the set did not take it
    }
    return &q->pub;
}

// When the entity still owns this very query, deleting the entity releases it through its Poly
// value. Otherwise the handle is released directly. A null query is ignored.
void ecs_query_fini(ecs_query_t *query) {
    if (!query) return;
    QueryImpl *q = impl_of(query);
    if (q->world && q->pub.entity && ecs_is_alive(q->world, q->pub.entity) &&
        poly_of(q->world, q->pub.entity, EcsQuery, PolyQueryMagic) == q) {
        ecs_delete(q->world, q->pub.entity);
        return;
    }
    query_release(q);
}

// Handles that share a query (the C++ wrapper) claim and release it.
void flecs_query_claim(ecs_query_t *query) { impl_of(query)->refcount++; }
// Releases one claim made by flecs_query_claim. The last release frees the query.
void flecs_query_release(ecs_query_t *query) { query_release(impl_of(query)); }

const ecs_query_t *ecs_query_get(const ecs_world_t *world, ecs_entity_t entity) {
    // Gives null when the entity has no (Poly, Query) or its object is not a query.
    auto *q = static_cast<QueryImpl *>(poly_of(world, entity, EcsQuery, PolyQueryMagic));
    return q ? &q->pub : nullptr;
}

// The text stays valid until the next ecs_query_init call on this world clears it.
const char *ecs_query_error(const ecs_world_t *world) { return world->query_error.c_str(); }

// A leading '$' is ignored, so "$this" finds variable 0. It returns -1 for a null or unknown name.
int32_t ecs_query_find_var(const ecs_query_t *query, const char *name) {
    if (!name) return -1;
    std::string_view n(name);
    if (!n.empty() && n[0] == '$') n.remove_prefix(1);
    for (int32_t i = 0; i < query->var_count; i++)
        if (n == query->vars[i]) return i;
    return -1;
}

const char *ecs_query_var_name(const ecs_query_t *query, int32_t var_id) {
    if (var_id < 0 || var_id >= query->var_count) return nullptr;
    return query->vars[var_id];
}

// Terms are written in their stored order, with "!" for Not and "?" for Optional. An orphaned
// query has no world, so only the operators and separators are written.
char *ecs_query_str(const ecs_query_t *query) {
    std::string out;
    const ecs_world_t *world = query->world;
    for (int32_t i = 0; i < query->term_count; i++) {
        const ecs_term_t &t = query->terms[i];
        if (i) out += ", ";
        if (t.oper == EcsNot) out += '!';
        if (t.oper == EcsOptional) out += '?';
        if (world) {
            char *id = ecs_id_str(world, t.id);
            out += id;
            ecs_os_free(id);
        }
    }
    return to_c_str(out);
}
