// Id helpers: validity, wildcard matching, relationship traits.
#include "private.h"

namespace ecs_impl {

// Turns a bare 32-bit index into its live full id, or 0 when nothing live uses that index.
ecs_entity_t alive_or_zero(const ecs_world_t *world, uint32_t index) {
    return world->entities.current(index);
}

// Does `id` match `pattern`, where the pattern may hold wildcards in a pair?
bool id_matches(ecs_id_t pattern, ecs_id_t id) {
    if (pattern == id) return true;
    // A plain pattern that is not equal to the id matches only as Wildcard or Any, and then it
    // matches pairs too.
    if (!ECS_IS_PAIR(pattern)) return pattern == EcsWildcard || pattern == EcsAny;
    // A pair pattern never matches a plain id.
    if (!ECS_IS_PAIR(id)) return false;
    uint32_t pf = ECS_PAIR_FIRST(pattern), ps = ECS_PAIR_SECOND(pattern);
    uint32_t f = ECS_PAIR_FIRST(id), s = ECS_PAIR_SECOND(id);
    // Each half matches on an equal 32-bit index or a wildcard. For example, (ChildOf,*) matches
    // (ChildOf,P) but not (IsA,P).
    bool first_ok = pf == f || pf == (uint32_t)EcsWildcard || pf == (uint32_t)EcsAny;
    bool second_ok = ps == s || ps == (uint32_t)EcsWildcard || ps == (uint32_t)EcsAny;
    return first_ok && second_ok;
}

// An entity has at most one target for these relationships.
bool is_exclusive(ecs_entity_t rel) { return rel == EcsChildOf; }

// These relationships may not form cycles.
bool is_acyclic(ecs_entity_t rel) { return rel == EcsChildOf || rel == EcsIsA; }

} // namespace ecs_impl

using namespace ecs_impl;

bool ecs_id_is_pair(ecs_id_t id) { return ECS_IS_PAIR(id); }

bool ecs_id_is_wildcard(ecs_id_t id) {
    if (id == EcsWildcard || id == EcsAny) return true;
    if (!ECS_IS_PAIR(id)) return false;
    uint32_t f = ECS_PAIR_FIRST(id), s = ECS_PAIR_SECOND(id);
    // A pair is a wildcard if either half is Wildcard or Any.
    return f == (uint32_t)EcsWildcard || f == (uint32_t)EcsAny || s == (uint32_t)EcsWildcard ||
           s == (uint32_t)EcsAny;
}

bool ecs_id_is_valid(const ecs_world_t *world, ecs_id_t id) {
    if (!id || ecs_id_is_wildcard(id)) return false;
    if (ECS_IS_PAIR(id)) {
        uint32_t f = ECS_PAIR_FIRST(id), s = ECS_PAIR_SECOND(id);
        if (!f || !s) return false;
        // Pair halves are bare indices, so they are checked for life through the index rather than
        // with a full id.
        return alive_or_zero(world, f) != 0 && alive_or_zero(world, s) != 0;
    }
    // A plain id with any flag bit set is never valid, even when its low bits name an entity.
    if (id & ECS_ID_FLAGS_MASK) return false;
    return world->entities.get(id) != nullptr;
}

bool ecs_id_in_use(const ecs_world_t *world, ecs_id_t id) {
    IdRecord *idr = idr_get(world, id);
    if (idr && !idr->tables.empty()) return true;
    // A plain id also counts as in use when it is the relationship or the target of any pair held
    // by a table, as the wildcard records show.
    if (!ECS_IS_PAIR(id)) {
        IdRecord *rel = idr_get(world, ecs_pair(id, EcsWildcard));
        if (rel && !rel->tables.empty()) return true;
        IdRecord *tgt = idr_get(world, ecs_pair(EcsWildcard, id));
        if (tgt && !tgt->tables.empty()) return true;
    }
    return false;
}
