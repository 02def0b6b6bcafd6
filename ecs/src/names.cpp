// Names, symbols, the per-parent name index, paths, lookups and id strings.
#include "private.h"

#include <algorithm>
#include <cstdio>

namespace ecs_impl {

static constexpr int MaxDepth = 64; // bounds every walk up the ChildOf chain

// The copy is made with ecs_os_strdup, so the caller frees it.
char *to_c_str(const std::string &s) { return ecs_os_strdup(s.c_str()); }

static const TablelessIdentity *tableless_identity(const ecs_world_t *world, ecs_entity_t entity) {
    // An empty map skips the hash lookup, which is the common case outside deferred mode.
    if (world->tableless_identities.empty()) return nullptr;
    auto it = world->tableless_identities.find(entity);
    return it == world->tableless_identities.end() ? nullptr : &it->second;
}

// Reads the (Identifier, kind) component. For a Name that is missing, it falls back to the name
// queued for an entity that has no table. The pointer returned belongs to the component or to that
// pending entry.
const char *identifier_of(const ecs_world_t *world, ecs_entity_t entity, ecs_entity_t kind) {
    const auto *id = static_cast<const EcsIdentifier *>(
        ecs_get_mut_id(world, entity, ecs_pair(ecs_id(EcsIdentifier), kind)));
    if (id) return id->value;
    const TablelessIdentity *pending = kind == EcsName ? tableless_identity(world, entity) : nullptr;
    return pending ? pending->name : nullptr;
}

// The parent a path shows: the ChildOf target, or the one queued for an entity that
// has no table yet.
static ecs_entity_t path_parent(const ecs_world_t *world, ecs_entity_t entity) {
    if (ecs_entity_t parent = ecs_get_parent(world, entity)) return parent;
    const TablelessIdentity *pending = tableless_identity(world, entity);
    return pending ? pending->parent : 0;
}

static bool is_tableless(const ecs_world_t *world, ecs_entity_t entity) {
    const ecs_record_t *r = world->entities.get(entity);
    return r && !r->table;
}

// Erases only when the entry still maps to this entity, so another entity's claim on the same key
// survives.
static void unindex_tableless(ecs_world_t *world, ecs_entity_t entity, const TablelessIdentity &identity) {
    if (!identity.name) return;
    auto it = world->names.find(NameKey{(uint32_t)identity.parent, identity.name});
    if (it != world->names.end() && it->second == entity) world->names.erase(it);
}

// A name already taken in the scope is left to the queued command, which reports it.
static void index_tableless(ecs_world_t *world, ecs_entity_t entity, TablelessIdentity &identity) {
    if (!identity.name) return;
    // emplace leaves an existing key untouched, so the losing name is freed here and no pending
    // entry points at a name it does not own.
    if (!world->names.emplace(NameKey{(uint32_t)identity.parent, identity.name}, entity).second) {
        ecs_os_free(identity.name);
        identity.name = nullptr;
    }
}

void tableless_parent(ecs_world_t *world, ecs_entity_t entity, ecs_entity_t parent) {
    if (!is_tableless(world, entity)) return;
    TablelessIdentity &identity = world->tableless_identities[entity];
    // The old key must be erased before the parent changes, or an entry would be left under the
    // old scope.
    unindex_tableless(world, entity, identity);
    identity.parent = parent;
    index_tableless(world, entity, identity);
}

void tableless_name(ecs_world_t *world, ecs_entity_t entity, const char *name) {
    if (!is_tableless(world, entity)) return;
    TablelessIdentity &identity = world->tableless_identities[entity];
    unindex_tableless(world, entity, identity);
    // Frees the previous pending copy and keeps a private copy. A null name only clears the
    // pending name.
    ecs_os_free(identity.name);
    identity.name = name ? ecs_os_strdup(name) : nullptr;
    index_tableless(world, entity, identity);
}

void tableless_forget(ecs_world_t *world, ecs_entity_t entity) {
    auto it = world->tableless_identities.find(entity);
    if (it == world->tableless_identities.end()) return;
    // Erased from the name index before the string is freed.
    unindex_tableless(world, entity, it->second);
    ecs_os_free(it->second.name);
    world->tableless_identities.erase(it);
}

void tableless_forget_all(ecs_world_t *world) {
    for (auto &[entity, identity] : world->tableless_identities) {
        unindex_tableless(world, entity, identity);
        ecs_os_free(identity.name);
    }
    world->tableless_identities.clear();
}

ecs_entity_t parent_of_table(const ecs_world_t *world, const ecs_table_t *table) {
    // The ids are sorted, so the ChildOf pair is the first id not less than (ChildOf,0). Returns 0
    // when the table has no ChildOf pair or its target index is no longer alive.
    if (!(table->flags & TableHasChildOf)) return 0;
    const ecs_id_t *begin = table->ids.data(), *end = begin + table->type.count;
    const ecs_id_t *it = std::lower_bound(begin, end, ecs_pair(EcsChildOf, 0));
    if (it == end || !ECS_IS_PAIR(*it) || ECS_PAIR_FIRST(*it) != (uint32_t)EcsChildOf) return 0;
    return alive_or_zero(world, ECS_PAIR_SECOND(*it));
}

static const EcsIdentifier *name_at(const ecs_table_t *table, int32_t row) {
    int32_t col = table_column(table, ecs_pair(ecs_id(EcsIdentifier), EcsName));
    if (col < 0) return nullptr;
    return static_cast<const EcsIdentifier *>(table_ptr(table, col, row));
}

void name_index_remove(ecs_world_t *world, ecs_entity_t entity, ecs_table_t *table, int32_t row) {
    const EcsIdentifier *name = name_at(table, row);
    if (!name || !name->value) return;
    NameKey key{(uint32_t)parent_of_table(world, table), name->value};
    auto it = world->names.find(key);
    // Erases only if the entry belongs to this entity, so a name that lost a clash does not remove
    // the owner's entry.
    if (it != world->names.end() && it->second == entity) world->names.erase(it);
}

void name_index_add(ecs_world_t *world, ecs_entity_t entity, ecs_table_t *table, int32_t row) {
    const EcsIdentifier *name = name_at(table, row);
    if (!name || !name->value) return;
    NameKey key{(uint32_t)parent_of_table(world, table), name->value};
    // A name already taken under this parent keeps its entity; the newcomer stays
    // reachable by id only.
    world->names.emplace(key, entity);
}

void set_identifier_now(ecs_world_t *world, ecs_entity_t entity, ecs_entity_t kind, const char *value) {
    // Clears any pending name first, so the component becomes the only source. A null value
    // removes the component instead of storing it.
    if (kind == EcsName) tableless_forget(world, entity);
    ecs_record_t *r = world->entities.get(entity);
    if (!r) return;
    ecs_id_t pair = ecs_pair(ecs_id(EcsIdentifier), kind);
    if (!value) {
        remove_id_now(world, entity, pair);
        return;
    }
    if (kind == EcsName) {
        ecs_entity_t parent = r->table ? parent_of_table(world, r->table) : 0;
        // The uniqueness check runs before anything changes, so a clash leaves the old name and
        // the index intact.
        auto it = world->names.find(NameKey{(uint32_t)parent, value});
        if (it != world->names.end() && it->second != entity) {
            log_error("name '%s' is already taken in its scope", value);
            return;
        }
        // Runs before the write below, because name_index_remove rebuilds its key from the stored
        // name, which is about to be replaced.
        if (r->table && (r->table->flags & TableHasName)) name_index_remove(world, entity, r->table, r->row);
    }
    // ensure_now may move the entity to another table, so its record is read again before
    // re-indexing.
    auto *id = static_cast<EcsIdentifier *>(ensure_now(world, entity, pair));
    if (!id) return;
    char *copy = ecs_os_strdup(value);
    ecs_os_free(id->value);
    id->value = copy;
    id->length = (ecs_size_t)std::strlen(copy);
    id->hash = std::hash<std::string_view>()(copy);
    if (kind == EcsName) {
        r = world->entities.get(entity);
        name_index_add(world, entity, r->table, r->row);
    }
}

// An unnamed element prints as '#' followed by its 32-bit index, for example "#563".
static void append_element(const ecs_world_t *world, std::string &out, ecs_entity_t e) {
    const char *name = identifier_of(world, e, EcsName);
    if (name) {
        out += name;
    } else {
        out += '#';
        out += std::to_string((uint32_t)e);
    }
}

// Walks up from child until it reaches parent, the root, or MaxDepth elements, then prints them
// from the top down. For example, C under B under A, with parent 0, sep "." and prefix "::", gives
// "::A.B.C". A parent that is not an ancestor just lets the walk run to the root.
void append_path(const ecs_world_t *world, std::string &out, ecs_entity_t parent, ecs_entity_t child,
                 const char *sep, const char *prefix) {
    if (!sep) sep = ".";
    ecs_entity_t chain[MaxDepth];
    int count = 0;
    ecs_entity_t cur = child;
    while (cur && cur != parent && count < MaxDepth) {
        chain[count++] = cur;
        cur = path_parent(world, cur);
    }
    // A path that starts at an unnamed entity ("#563") is not rooted by the prefix.
    if (prefix && !parent && (count == 0 || identifier_of(world, chain[count - 1], EcsName))) out += prefix;
    for (int i = count - 1; i >= 0; i--) {
        append_element(world, out, chain[i]);
        if (i) out += sep;
    }
}

static ecs_entity_t by_index(const ecs_world_t *world, std::string_view element) {
    // Accepts only '#' followed by digits. "#12" yields the live id at index 12, while "#", "#0",
    // "#1a" and values above 32 bits yield 0.
    if (element.size() < 2 || element[0] != '#') return 0;
    uint64_t index = 0;
    for (size_t i = 1; i < element.size(); i++) {
        char c = element[i];
        // Checking before each multiply keeps the value from wrapping uint64 on long digit
        // strings.
        if (c < '0' || c > '9' || index > 0xFFFFFFFFull) return 0;
        index = index * 10 + (uint64_t)(c - '0');
    }
    if (index == 0 || index > 0xFFFFFFFFull) return 0;
    return alive_or_zero(world, (uint32_t)index);
}

static ecs_entity_t child_of(const ecs_world_t *world, ecs_entity_t parent, std::string_view name) {
    // The "#N" form resolves whatever the parent is. Otherwise the (parent, name) key is looked
    // up, and the entity must still have a record.
    ecs_entity_t e = by_index(world, name);
    if (e) return e;
    auto it = world->names.find(NameKey{(uint32_t)parent, name});
    if (it == world->names.end()) return 0;
    return world->entities.get(it->second) ? it->second : 0;
}

static ecs_entity_t lookup_from(const ecs_world_t *world, ecs_entity_t parent, std::string_view path,
                                std::string_view sep) {
    ecs_entity_t cur = parent;
    size_t start = 0;
    while (true) {
        // An empty separator makes the whole path a single element.
        size_t end = sep.empty() ? std::string_view::npos : path.find(sep, start);
        std::string_view element = path.substr(start, end == std::string_view::npos ? end : end - start);
        // An empty element, as in "a..b", a leading separator or a trailing separator, fails the
        // whole lookup.
        if (element.empty()) return 0;
        cur = child_of(world, cur, element);
        if (!cur) return 0;
        if (end == std::string_view::npos) return cur;
        start = end + sep.size();
    }
}

} // namespace ecs_impl

using namespace ecs_impl;

const char *ecs_get_name(const ecs_world_t *world, ecs_entity_t entity) {
    return identifier_of(world, entity, EcsName);
}

const char *ecs_get_symbol(const ecs_world_t *world, ecs_entity_t entity) {
    return identifier_of(world, entity, EcsSymbol);
}

// Sets the (Identifier, kind) of `entity`, a new entity when 0, now or, while the
// world is deferred, as a `deferred` command.
static ecs_entity_t set_identifier(ecs_world_t *world, ecs_entity_t entity, ecs_entity_t kind, CmdKind deferred,
                                   const char *value) {
    // A zero entity creates a new one, even while deferred.
    if (!entity) entity = ecs_new(world);
    if (world->defer_depth > 0) {
        // An entity made while deferred is found by its name at once; the queued
        // command gives it its Identifier.
        if (kind == EcsName) tableless_name(world, entity, value);
        defer_string(world, deferred, entity, value);
        return entity;
    }
    set_identifier_now(world, entity, kind, value);
    return entity;
}

ecs_entity_t ecs_set_name(ecs_world_t *world, ecs_entity_t entity, const char *name) {
    return set_identifier(world, entity, EcsName, CmdKind::SetName, name);
}

ecs_entity_t ecs_set_symbol(ecs_world_t *world, ecs_entity_t entity, const char *symbol) {
    return set_identifier(world, entity, EcsSymbol, CmdKind::SetSymbol, symbol);
}

char *ecs_get_path_w_sep(const ecs_world_t *world, ecs_entity_t parent, ecs_entity_t child,
                         const char *sep, const char *prefix) {
    std::string out;
    append_path(world, out, parent, child, sep, prefix);
    return to_c_str(out);
}

void flecs_append_path(const ecs_world_t *world, std::string &out, ecs_entity_t entity, const char *sep) {
    append_path(world, out, 0, entity, sep, nullptr);
}

ecs_entity_t ecs_lookup_child(const ecs_world_t *world, ecs_entity_t parent, const char *name) {
    if (!name) return 0;
    return child_of(world, parent, name);
}

ecs_entity_t ecs_lookup_path_w_sep(const ecs_world_t *world, ecs_entity_t parent, const char *path,
                                   const char *sep, const char *prefix, bool recursive) {
    if (!path || !*path) return 0;
    if (!sep) sep = ".";
    std::string_view p(path);
    // A leading prefix means the rest is rooted: the search starts at scope 0 and does not
    // recurse.
    if (prefix && *prefix && p.substr(0, std::strlen(prefix)) == prefix) {
        p.remove_prefix(std::strlen(prefix));
        parent = 0;
        recursive = false;
    }
    ecs_entity_t scope = parent;
    // When recursive, a failed lookup retries from each ancestor scope, with root last. For
    // example, "B" from P, whose parent is Q, tries P.B, then Q.B, then B. At most MaxDepth scopes
    // are tried.
    for (int depth = 0; depth < MaxDepth; depth++) {
        ecs_entity_t found = lookup_from(world, scope, p, sep);
        if (found || !recursive || !scope) return found;
        scope = ecs_get_parent(world, scope);
    }
    return 0;
}

ecs_entity_t ecs_lookup(const ecs_world_t *world, const char *path) {
    ecs_entity_t e = ecs_lookup_path_w_sep(world, 0, path, ".", nullptr, true);
    // Builtin names resolve without their scope, as in "ChildOf".
    if (!e) e = ecs_lookup_path_w_sep(world, EcsFlecsCore, path, ".", nullptr, false);
    return e;
}

ecs_entity_t ecs_lookup_symbol(const ecs_world_t *world, const char *symbol, bool lookup_as_path,
                               bool recursive) {
    if (!symbol) return 0;
    // Scans every row of each table holding (Identifier,Symbol) and returns the first exact match
    // in table order, so this costs time linear in the number of such entities.
    IdRecord *idr = idr_get(world, ecs_pair(ecs_id(EcsIdentifier), EcsSymbol));
    if (idr) {
        for (const TableRecord &tr : idr->tables) {
            for (int32_t row = 0; row < tr.table->count; row++) {
                auto *id = static_cast<const EcsIdentifier *>(table_ptr(tr.table, tr.column, row));
                if (id->value && !std::strcmp(id->value, symbol)) return tr.table->entities[row];
            }
        }
    }
    if (lookup_as_path) return ecs_lookup_path_w_sep(world, 0, symbol, ".", nullptr, recursive);
    return 0;
}

// Each missing element becomes a new child of the previous one, named after the element. Existing
// elements are reused, and a "#N" element that resolves to nothing fails. For example, "a.b" with
// only a present creates b under a.
ecs_entity_t ecs_new_from_path_w_sep(ecs_world_t *world, ecs_entity_t parent, const char *path,
                                     const char *sep, const char *prefix) {
    if (!path || !*path) return 0;
    if (!sep) sep = ".";
    std::string_view p(path), s(sep);
    if (prefix && *prefix && p.substr(0, std::strlen(prefix)) == prefix) {
        p.remove_prefix(std::strlen(prefix));
        parent = 0;
    }
    ecs_entity_t cur = parent;
    size_t start = 0;
    while (true) {
        size_t end = s.empty() ? std::string_view::npos : p.find(s, start);
        std::string element(p.substr(start, end == std::string_view::npos ? end : end - start));
        if (element.empty()) return 0;
        ecs_entity_t next = child_of(world, cur, element);
        if (!next) {
            if (element[0] == '#') return 0; // an index that names no entity
            next = ecs_new(world);
            if (cur) ecs_add_id(world, next, ecs_pair(EcsChildOf, cur));
            ecs_set_name(world, next, element.c_str());
        }
        cur = next;
        if (end == std::string_view::npos) return cur;
        start = end + s.size();
    }
}

ecs_entity_t ecs_entity_init(ecs_world_t *world, const ecs_entity_desc_t *desc) {
    ecs_entity_t e = desc->id;
    // An explicit id that is not alive while another generation of its index is alive is refused.
    // Any other dead id is made alive.
    if (e && !ecs_is_alive(world, e)) {
        if (ecs_get_alive(world, e)) return 0; // a stale handle
        ecs_make_alive(world, e);
    }
    const char *sep = desc->sep ? desc->sep : ".";
    if (desc->name && *desc->name) {
        std::string_view name(desc->name);
        ecs_entity_t parent = desc->parent;
        if (desc->root_sep && *desc->root_sep && name.substr(0, std::strlen(desc->root_sep)) == desc->root_sep) {
            name.remove_prefix(std::strlen(desc->root_sep));
            parent = 0;
        }
        // The name splits at its last separator: for "a.b.c", scope "a.b" is created or found and
        // "c" is the leaf.
        size_t last = *sep ? name.rfind(sep) : std::string_view::npos;
        std::string leaf(last == std::string_view::npos ? name : name.substr(last + std::strlen(sep)));
        if (last != std::string_view::npos) {
            std::string scope(name.substr(0, last));
            parent = ecs_new_from_path_w_sep(world, parent, scope.c_str(), sep, nullptr);
            if (!parent) return 0;
        }
        // Without an explicit id, an existing child with the leaf name is reused.
        if (!e) e = child_of(world, parent, leaf);
        if (!e) {
            if (leaf[0] == '#') return 0;
            e = new_entity(world, desc->use_low_id);
            if (parent) ecs_add_id(world, e, ecs_pair(EcsChildOf, parent));
            ecs_set_name(world, e, leaf.c_str());
        } else {
            const char *current = ecs_get_name(world, e);
            // An existing entity is renamed, and reparented when a different parent is given, only
            // when the leaf differs from its current name and is not a "#N" form.
            if (leaf[0] != '#' && (!current || leaf != current)) {
                if (parent && ecs_get_parent(world, e) != parent) ecs_add_id(world, e, ecs_pair(EcsChildOf, parent));
                ecs_set_name(world, e, leaf.c_str());
            }
        }
    } else if (!e) {
        e = new_entity(world, desc->use_low_id);
        if (desc->parent) ecs_add_id(world, e, ecs_pair(EcsChildOf, desc->parent));
    }
    if (desc->symbol) ecs_set_symbol(world, e, desc->symbol);
    // The add list ends at a zero id and the set list at a zero type. A set entry whose type has
    // no type info is skipped.
    for (const ecs_id_t *id = desc->add; id && *id; id++) ecs_add_id(world, e, *id);
    for (const ecs_value_t *v = desc->set; v && v->type; v++) {
        const ecs_type_info_t *ti = ecs_get_type_info(world, v->type);
        if (ti) ecs_set_id(world, e, v->type, (size_t)ti->size, v->ptr);
    }
    return e;
}

static void append_id_part(const ecs_world_t *world, std::string &out, uint32_t index) {
    // Wildcard prints as '*', Any as '_', 0 as '0', and an index with no live entity as "#N".
    if (index == (uint32_t)EcsWildcard) {
        out += '*';
    } else if (index == (uint32_t)EcsAny) {
        out += '_';
    } else if (index == 0) {
        out += '0';
    } else if (ecs_entity_t e = alive_or_zero(world, index)) {
        // The core's own entities read bare: "Component", "(Identifier,Name)".
        append_path(world, out, ecs_get_parent(world, e) == EcsFlecsCore ? EcsFlecsCore : 0, e, ".", nullptr);
    } else {
        out += '#';
        out += std::to_string(index);
    }
}

static void append_id(const ecs_world_t *world, std::string &out, ecs_id_t id) {
    // A pair prints as "(first,second)", each half formatted on its own.
    if (ECS_IS_PAIR(id)) {
        out += '(';
        append_id_part(world, out, ECS_PAIR_FIRST(id));
        out += ',';
        append_id_part(world, out, ECS_PAIR_SECOND(id));
        out += ')';
    } else {
        append_id_part(world, out, (uint32_t)id);
    }
}

char *ecs_id_str(const ecs_world_t *world, ecs_id_t id) {
    std::string out;
    append_id(world, out, id);
    return to_c_str(out);
}

char *ecs_type_str(const ecs_world_t *world, const ecs_type_t *type) {
    std::string out;
    // Ids are joined with ", ", and a null type gives an empty string.
    for (int32_t i = 0; type && i < type->count; i++) {
        if (i) out += ", ";
        append_id(world, out, type->array[i]);
    }
    return to_c_str(out);
}

char *ecs_entity_str(const ecs_world_t *world, ecs_entity_t entity) {
    // The full path from the root, with no prefix. The caller frees the string.
    return ecs_get_path_w_sep(world, 0, entity, ".", nullptr);
}
