// World start-up (the builtin entities) and finalisation.
#include "private.h"

namespace ecs_impl {

// parent 0 marks a top-level builtin, and symbol is optional.
struct Builtin {
    ecs_entity_t id;
    ecs_entity_t parent;
    const char *name;
    const char *symbol;
};

// Each entry is created at its fixed id in the first bootstrap pass, then named and parented in
// the second.
static const Builtin builtins[] = {
    {EcsFlecs, 0, "flecs", nullptr},
    {EcsFlecsCore, EcsFlecs, "core", nullptr},
    {EcsFlecsSystem, EcsFlecs, "system", nullptr},
    {EcsFlecsPipeline, EcsFlecs, "pipeline", nullptr},
    {EcsFlecsRest, EcsFlecs, "rest", nullptr},
    {EcsFlecsDoc, EcsFlecs, "doc", nullptr},
    {EcsFlecsMeta, EcsFlecs, "meta", nullptr},
    {EcsFlecsScript, EcsFlecs, "script", nullptr},
    {ecs_id(EcsComponent), EcsFlecsCore, "Component", "EcsComponent"},
    {ecs_id(EcsIdentifier), EcsFlecsCore, "Identifier", "EcsIdentifier"},
    {ecs_id(EcsPoly), EcsFlecsCore, "Poly", "EcsPoly"},
    {ecs_id(EcsRest), EcsFlecsRest, "Rest", "EcsRest"},
    {ecs_id(EcsDocDescription), EcsFlecsDoc, "Description", "EcsDocDescription"},
    {EcsWorld, EcsFlecsCore, "World", nullptr},
    {EcsModule, EcsFlecsCore, "Module", nullptr},
    {EcsPrefab, EcsFlecsCore, "Prefab", nullptr},
    {EcsDisabled, EcsFlecsCore, "Disabled", nullptr},
    {EcsIsA, EcsFlecsCore, "IsA", nullptr},
    {EcsChildOf, EcsFlecsCore, "ChildOf", nullptr},
    {EcsDependsOn, EcsFlecsCore, "DependsOn", nullptr},
    {EcsOnInstantiate, EcsFlecsCore, "OnInstantiate", nullptr},
    {EcsOverride, EcsFlecsCore, "Override", nullptr},
    {EcsInherit, EcsFlecsCore, "Inherit", nullptr},
    {EcsDontInherit, EcsFlecsCore, "DontInherit", nullptr},
    {EcsWildcard, EcsFlecsCore, "Wildcard", nullptr},
    {EcsAny, EcsFlecsCore, "Any", nullptr},
    {EcsThis, EcsFlecsCore, "This", nullptr},
    {EcsVariable, EcsFlecsCore, "Variable", nullptr},
    {EcsQuery, EcsFlecsCore, "Query", nullptr},
    {EcsName, EcsFlecsCore, "Name", nullptr},
    {EcsSymbol, EcsFlecsCore, "Symbol", nullptr},
    {EcsRelationship, EcsFlecsCore, "Relationship", nullptr},
    {EcsTrait, EcsFlecsCore, "Trait", nullptr},
    {EcsTarget, EcsFlecsCore, "Target", nullptr},
    {EcsPredEq, EcsFlecsCore, "PredEq", nullptr},
    {EcsPredMatch, EcsFlecsCore, "PredMatch", nullptr},
    {EcsOneOf, EcsFlecsCore, "OneOf", nullptr},
    {EcsObserver, EcsFlecsCore, "Observer", nullptr},
    {EcsCanToggle, EcsFlecsCore, "CanToggle", nullptr},
    {EcsFinal, EcsFlecsCore, "Final", nullptr},
    {EcsSystem, EcsFlecsSystem, "System", nullptr},
    {EcsPhase, EcsFlecsPipeline, "Phase", nullptr},
    {EcsOnStart, EcsFlecsPipeline, "OnStart", nullptr},
    {EcsPreFrame, EcsFlecsPipeline, "PreFrame", nullptr},
    {EcsOnLoad, EcsFlecsPipeline, "OnLoad", nullptr},
    {EcsPostLoad, EcsFlecsPipeline, "PostLoad", nullptr},
    {EcsPreUpdate, EcsFlecsPipeline, "PreUpdate", nullptr},
    {EcsOnUpdate, EcsFlecsPipeline, "OnUpdate", nullptr},
    {EcsOnValidate, EcsFlecsPipeline, "OnValidate", nullptr},
    {EcsPostUpdate, EcsFlecsPipeline, "PostUpdate", nullptr},
    {EcsPreStore, EcsFlecsPipeline, "PreStore", nullptr},
    {EcsOnStore, EcsFlecsPipeline, "OnStore", nullptr},
    {EcsPostFrame, EcsFlecsPipeline, "PostFrame", nullptr},
    {EcsPipeline, EcsFlecsPipeline, "Pipeline", nullptr},
    {EcsBuiltinPipeline, EcsFlecsPipeline, "BuiltinPipeline", nullptr},
    {EcsDocBrief, EcsFlecsDoc, "Brief", nullptr},
    {EcsDocDetail, EcsFlecsDoc, "Detail", nullptr},
    {EcsDocLink, EcsFlecsDoc, "Link", nullptr},
    {EcsDocColor, EcsFlecsDoc, "Color", nullptr},
    {EcsMetaPrimitive, EcsFlecsMeta, "primitive", nullptr},
    {EcsMetaOpaque, EcsFlecsMeta, "opaque", nullptr},
    {EcsScript, EcsFlecsScript, "Script", nullptr},
};

// The frame phases, without OnStart, in order. bootstrap makes each depend on the one before it.
static const ecs_entity_t frame_phases[] = {EcsPreFrame, EcsOnLoad, EcsPostLoad, EcsPreUpdate, EcsOnUpdate,
                                            EcsOnValidate, EcsPostUpdate, EcsPreStore, EcsOnStore, EcsPostFrame};

// Every builtin is created in the root table first, so all of them are alive before any later step
// uses one as a pair target or component.
void bootstrap(ecs_world_t *world) {
    world->root = table_find_or_create(world, nullptr, 0);
    for (const Builtin &b : builtins) {
        ecs_entity_t e = world->entities.create_at(b.id);
        ecs_record_t *r = world->entities.get(e);
        r->row = table_append(world, world->root, e);
        r->table = world->root;
    }
    // Entity ids handed out later start after the builtin range.
    world->entities.set_min_index((uint32_t)FLECS_FIRST_USER_ENTITY_ID - 1);
    // Builtin hooks are registered after every builtin exists and before any value is stored.
    register_builtin_hooks(world);

    for (const Builtin &b : builtins) {
        if (b.parent) add_id_now(world, b.id, ecs_pair(EcsChildOf, b.parent));
        set_identifier_now(world, b.id, EcsName, b.name);
        if (b.symbol) set_identifier_now(world, b.id, EcsSymbol, b.symbol);
        // Builtins that have type info get an EcsComponent holding their size and alignment.
        const ecs_type_info_t *ti = type_info_of(world, b.id);
        if (ti) {
            EcsComponent c{ti->size, ti->alignment};
            auto *dst = static_cast<EcsComponent *>(ensure_now(world, b.id, ecs_id(EcsComponent)));
            *dst = c;
        }
    }
    for (ecs_entity_t module : {EcsFlecs, EcsFlecsCore, EcsFlecsSystem, EcsFlecsPipeline, EcsFlecsRest, EcsFlecsDoc,
                                EcsFlecsMeta, EcsFlecsScript})
        add_id_now(world, module, EcsModule);
    // OnStart is a phase that depends on nothing. Each frame phase depends on the previous one,
    // e.g. OnLoad on PreFrame.
    add_id_now(world, EcsOnStart, EcsPhase);
    ecs_entity_t previous = 0;
    for (ecs_entity_t phase : frame_phases) {
        add_id_now(world, phase, EcsPhase);
        if (previous) add_id_now(world, phase, ecs_pair(EcsDependsOn, previous));
        previous = phase;
    }
    // The builtin relationships used by pairs here are tagged as relationships.
    for (ecs_entity_t rel : {EcsIsA, EcsChildOf, EcsDependsOn, EcsOnInstantiate})
        add_id_now(world, rel, EcsRelationship);
    bootstrap_traits(world);
    bootstrap_docs(world);
    bootstrap_pipeline(world);

    // Phases can be deleted (systems in them stop running); the rest of the builtins
    // hold the world together and are kept.
    for (const Builtin &b : builtins) {
        // Only OnStart and the frame phases stay unprotected. Every other builtin gets
        // RecordProtected.
        bool is_phase = b.id == EcsOnStart;
        for (ecs_entity_t phase : frame_phases) is_phase |= phase == b.id;
        if (!is_phase) world->entities.get(b.id)->flags |= RecordProtected;
    }
}

} // namespace ecs_impl

using namespace ecs_impl;

// The world is fully bootstrapped before the REST addon is imported.
ecs_world_t *ecs_init(void) {
    auto *world = new ecs_world_t();
    world->magic = WorldMagic;
    bootstrap(world);
    flecs_rest_import(world);
    return world;
}

// Returns -1 for null or for a pointer without the world magic. Fini actions run in registration
// order, then deferred work is discarded and finalising is set, so system_free no longer dirties
// the pipeline.
int ecs_fini(ecs_world_t *world) {
    if (!world || world->magic != WorldMagic) return -1;
    // Addons stop first (the REST server answers its waiting requests and ends).
    for (size_t i = 0; i < world->fini_actions.size(); i++) {
        Hook h = world->fini_actions[i];
        h.action(world, h.ctx);
    }
    world->fini_actions.clear();
    world->frame_actions.clear();
    world->defer_depth = 0;
    defer_discard(world);
    world->finalising = true;

    // Every on_remove runs while the whole world is still intact, then every table
    // destroys its values (systems and queries are freed through their Poly values).
    for (ecs_table_t *table : world->tables) {
        if (!table) continue;
        for (Column &c : table->columns) {
            // The current type info is looked up by component, because type_info_set may have
            // replaced the record since the column stored c.ti. The latest on_remove is used.
            const ecs_type_info_t *ti = type_info_of(world, c.ti->component);
            if (!ti || !ti->hooks.on_remove) continue;
            for (int32_t row = 0; row < table->count; row++)
                invoke_hook(world, ti->hooks.on_remove, ti, table, row, c.id,
                            c.data + (size_t)row * (size_t)c.size, 0);
        }
    }
    // User tables go before the builtin ones: their values may still look at builtins.
    for (size_t i = world->tables.size(); i-- > 0;) {
        ecs_table_t *table = world->tables[i];
        if (!table) continue;
        world->tables[i] = nullptr;
        table_free(world, table);
    }
    world->tables.clear();
    world->table_map.clear();
    // Queries are orphaned and id records freed only after every table is gone.
    query_orphan_all(world);
    idr_free_all(world);

    // Hook contexts are released for the type info currently in each low slot and in the map.
    for (size_t i = 0; i < FLECS_HI_COMPONENT_ID; i++) {
        const ecs_type_info_t *ti = world->low_ti[i];
        if (ti && ti->hooks.ctx_free) ti->hooks.ctx_free(ti->hooks.ctx);
        if (ti && ti->hooks.binding_ctx_free) ti->hooks.binding_ctx_free(ti->hooks.binding_ctx);
    }
    for (auto &kv : world->type_infos) {
        const ecs_type_info_t *ti = kv.second;
        if (ti->hooks.ctx_free) ti->hooks.ctx_free(ti->hooks.ctx);
        if (ti->hooks.binding_ctx_free) ti->hooks.binding_ctx_free(ti->hooks.binding_ctx);
    }
    world->magic = 0;
    delete world;
    return 0;
}

// Actions registered here run in registration order at the start of ecs_fini.
void ecs_atfini(ecs_world_t *world, ecs_fini_action_t action, void *ctx) {
    world->fini_actions.push_back(Hook{action, ctx});
}

// These actions run after each ecs_progress frame, once deferral has ended.
void flecs_frame_action_add(ecs_world_t *world, ecs_fini_action_t action, void *ctx) {
    world->frame_actions.push_back(Hook{action, ctx});
}

void flecs_query_set_expr_parser(ecs_world_t *world, flecs_query_expr_parser_t parser) {
    world->expr_parser = parser;
}

void ecs_quit(ecs_world_t *world) { world->should_quit = true; }
bool ecs_should_quit(const ecs_world_t *world) { return world->should_quit; }
const ecs_world_info_t *ecs_get_world_info(const ecs_world_t *world) { return &world->info; }

// A zero entity means a new one is created. Registering again with the same size and alignment is
// allowed, while a different size fails. Size 0 creates no type info but still sets EcsComponent.
// An id already used as a tag cannot become a component with data.
ecs_entity_t ecs_component_init(ecs_world_t *world, const ecs_component_desc_t *desc) {
    ecs_entity_t e = desc->entity;
    if (!e) e = new_entity(world, true);
    if (!ecs_is_alive(world, e)) return 0;
    ecs_size_t size = desc->type.size, alignment = desc->type.alignment;
    const ecs_type_info_t *ti = type_info_of(world, e);
    if (ti) {
        if (ti->size != size || ti->alignment != alignment) {
            log_error("component %u registered again with another size", (uint32_t)e);
            return 0;
        }
    } else if (size > 0) {
        if (ecs_id_in_use(world, e)) {
            log_error("cannot make %u a component: it is in use as a tag", (uint32_t)e);
            return 0;
        }
        type_info_set(world, e, size, alignment, nullptr);
    }
    EcsComponent value{size, alignment};
    ecs_set_id(world, e, ecs_id(EcsComponent), sizeof(EcsComponent), &value);
    return e;
}
