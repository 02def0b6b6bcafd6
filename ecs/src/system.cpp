// Systems: an entity with a cached query, a callback and its contexts, owned through
// (Poly, System). The pipeline orders them by phase and creation and is rebuilt only
// when a system entity changes; ecs_progress runs one frame.
#include "query.h"

#include <algorithm>
#include <chrono>

namespace ecs_impl {

// The value stored under (Poly, System): hdr.magic is how pipeline_rebuild and poly_of recognise
// it, and hdr.free lets the Poly component destroy it. It owns the three contexts in pub through
// the matching free functions.
struct SystemImpl {
    PolyHeader hdr;
    ecs_system_t pub;
    ecs_world_t *world;
    ecs_ctx_free_t ctx_free;
    ecs_ctx_free_t callback_ctx_free;
    ecs_ctx_free_t run_ctx_free;
    ecs_iter_t it; // reused for every run of a cached trivial query
    // Backs the field arrays of it: ids, sizes and sources are filled once in ecs_system_init, and
    // ptrs is rewritten for each matched table in system_run.
    IterStorage storage;
};

// Marking the pipeline dirty makes the next ecs_progress rebuild without this system. It is
// skipped while the world is finalising, because ecs_fini deletes the world and no frame runs
// again.
void system_free(SystemImpl *s) {
    if (s->world && !s->world->finalising) s->world->pipeline_dirty = true;
    if (s->ctx_free) s->ctx_free(s->pub.ctx);
    if (s->callback_ctx_free) s->callback_ctx_free(s->pub.callback_ctx);
    if (s->run_ctx_free) s->run_ctx_free(s->pub.run_ctx);
    delete s;
}

// Type-erased entry point stored in hdr.free, so the Poly value can be freed without knowing it
// holds a SystemImpl.
static void system_poly_free(void *poly) { system_free(static_cast<SystemImpl *>(poly)); }

// Position in this array is the run order, and index 0 (OnStart) is the phase pipeline_run runs
// only once.
static const ecs_entity_t phases[] = {EcsOnStart,  EcsPreFrame,   EcsOnLoad,    EcsPostLoad,
                                      EcsPreUpdate, EcsOnUpdate, EcsOnValidate, EcsPostUpdate,
                                      EcsPreStore,  EcsOnStore,  EcsPostFrame};
// Eleven entries, so valid phase indices are 0 to 10.
constexpr int32_t PhaseCount = sizeof(phases) / sizeof(phases[0]);

// Returns the index in phases of the earliest phase the table's entities depend on, or -1 if none
// does. Example: a table with (DependsOn, OnUpdate) and (DependsOn, PreUpdate) gives 4
// (PreUpdate). DependsOn targets that are not in phases are ignored.
static int32_t phase_of(const ecs_table_t *table) {
    int32_t best = -1;
    for (ecs_id_t id : table->ids) {
        if (!ECS_IS_PAIR(id) || ECS_PAIR_FIRST(id) != (uint32_t)EcsDependsOn) continue;
        for (int32_t p = 0; p < PhaseCount; p++)
            if ((uint32_t)phases[p] == ECS_PAIR_SECOND(id) && (best < 0 || p < best)) best = p;
    }
    return best;
}

// A phase is enabled only while its entity is alive, has a table, and that table is not disabled.
// Deleting a phase therefore stops its systems at the next rebuild.
static bool phase_enabled(const ecs_world_t *world, int32_t phase) {
    const ecs_record_t *r = world->entities.get(phases[phase]);
    return r && r->table && !(r->table->flags & TableIsDisabled);
}

// Rebuilds world->pipeline from every table that holds EcsSystem. The dirty flag is cleared first,
// so with no EcsSystem record the pipeline is simply left empty.
void pipeline_rebuild(ecs_world_t *world) {
    world->pipeline.clear();
    world->pipeline_dirty = false;
    IdRecord *idr = idr_get(world, EcsSystem);
    if (!idr) return;
    // Phase enablement is read once per rebuild, not once per table.
    bool enabled[PhaseCount];
    for (int32_t p = 0; p < PhaseCount; p++) enabled[p] = phase_enabled(world, p);
    ecs_id_t sys_pair = ecs_pair(ecs_id(EcsPoly), EcsSystem);
    ecs_id_t query_pair = ecs_pair(ecs_id(EcsPoly), EcsQuery);
    for (const TableRecord &tr : idr->tables) {
        ecs_table_t *table = tr.table;
        // Systems on disabled or prefab entities never enter the pipeline.
        if (table->flags & (TableIsDisabled | TableIsPrefab)) continue;
        int32_t phase = phase_of(table);
        int32_t sys_col = table_column(table, sys_pair), query_col = table_column(table, query_pair);
        // A system is kept only if its entity has a known, enabled phase and carries both Poly
        // pairs. (Poly, System) comes from ecs_system_init and (Poly, Query) from ecs_query_init
        // with qdesc.entity set.
        if (phase < 0 || !enabled[phase] || sys_col < 0 || query_col < 0) continue;
        for (int32_t row = 0; row < table->count; row++) {
            auto *sys = static_cast<SystemImpl *>(static_cast<EcsPoly *>(table_ptr(table, sys_col, row))->poly);
            auto *query = static_cast<QueryImpl *>(static_cast<EcsPoly *>(table_ptr(table, query_col, row))->poly);
            // Null pointers and Poly values of another kind are skipped rather than cast and used.
            if (!sys || !query || sys->hdr.magic != PolySystemMagic || query->hdr.magic != PolyQueryMagic) continue;
            if (sys->pub.entity != table->entities[row]) continue; // a copy: not this entity's system
            world->pipeline.push_back(PipelineOp{sys, query, phase});
        }
    }
    // Sorts by phase index, then by the ordinal ecs_system_init hands out in creation order, so
    // within a phase the older system runs first.
    std::stable_sort(world->pipeline.begin(), world->pipeline.end(), [](const PipelineOp &a, const PipelineOp &b) {
        if (a.phase != b.phase) return a.phase < b.phase;
        return a.system->pub.ordinal < b.system->pub.ordinal;
    });
}

// What every iterator a system's callbacks get carries about the system...
static void set_system(ecs_iter_t &it, const SystemImpl *s) {
    it.system = s->pub.entity;
    it.ctx = s->pub.ctx;
    it.callback_ctx = s->pub.callback_ctx;
    it.run_ctx = s->pub.run_ctx;
}

// ...and about the frame it runs in.
static void set_frame(ecs_iter_t &it, ecs_ftime_t delta_time, void *param) {
    it.delta_time = delta_time;
    it.delta_system_time = delta_time;
    it.param = param;
}

// Takes one of three paths. With a run callback, a single iterator is handed over and run drives
// the iteration. With a cached trivial query, s->it is reused and the cache matches are walked
// directly. Otherwise the query is iterated normally and the callback is called per result.
void system_run(ecs_world_t *world, SystemImpl *s, QueryImpl *q, ecs_ftime_t delta_time, void *param) {
    if (s->pub.run) {
        ecs_iter_t it = ecs_query_iter(world, &q->pub);
        set_system(it, s);
        set_frame(it, delta_time, param);
        // The run callback receives the plain callback here and may call it for each result
        // itself.
        it.callback = s->pub.action;
        s->pub.run(&it);
        // The iterator is finalised unconditionally once run returns.
        ecs_iter_fini(&it);
        return;
    }
    // A system with neither run nor callback does nothing.
    if (!s->pub.action) return;
    if (q->trivial && q->cached) {
        // The system fields of s->it were set once at init, so only the frame fields need
        // refreshing here.
        ecs_iter_t &it = s->it;
        set_frame(it, delta_time, param);
        int8_t fields = q->pub.field_count;
        for (const CacheMatch &m : q->matches) {
            ecs_table_t *table = m.table;
            // Empty matched tables are skipped, so on this path the callback never sees count 0.
            if (table->count == 0) continue;
            for (int8_t f = 0; f < fields; f++) {
                // A negative column means the field has no data column in this table, and the
                // callback gets nullptr for it.
                int16_t col = m.columns[f];
                s->storage.ptrs[f] = col >= 0 ? table->columns[(size_t)col].data : nullptr;
            }
            it.table = table;
            it.entities = table->entities;
            it.count = table->count;
            it.set_fields = m.set_fields;
            s->pub.action(&it);
        }
        return;
    }
    ecs_iter_t it = ecs_query_iter(world, &q->pub);
    // System and frame fields are reapplied to every result the query iterator yields.
    while (ecs_query_next(&it)) {
        set_system(it, s);
        set_frame(it, delta_time, param);
        s->pub.action(&it);
    }
}

// OnStart systems (phase 0) run only in the first call. ran_on_start is set after the whole
// pipeline, so every OnStart system runs in that first frame.
void pipeline_run(ecs_world_t *world, ecs_ftime_t delta_time) {
    for (const PipelineOp &op : world->pipeline) {
        if (op.phase == 0 && world->ran_on_start) continue;
        system_run(world, op.system, op.query, delta_time, nullptr);
    }
    world->ran_on_start = true;
}

// steady_clock is monotonic, so frame deltas are never negative because of wall-clock changes.
static int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace ecs_impl

using namespace ecs_impl;

// Once a failure is detected before the SystemImpl exists, the contexts in desc are freed here.
// After that point the SystemImpl owns them and system_free releases them.
ecs_entity_t ecs_system_init(ecs_world_t *world, const ecs_system_desc_t *desc) {
    auto free_contexts = [desc]() {
        if (desc->ctx_free) desc->ctx_free(desc->ctx);
        if (desc->callback_ctx_free) desc->callback_ctx_free(desc->callback_ctx);
        if (desc->run_ctx_free) desc->run_ctx_free(desc->run_ctx);
    };
    // A zero desc->entity means a new entity is created for the system.
    ecs_entity_t e = desc->entity ? desc->entity : ecs_new(world);
    if (!ecs_is_alive(world, e) || world->defer_depth > 0) {
        if (world->defer_depth > 0) log_error("systems cannot be created while the world is deferred");
        free_contexts();
        return 0;
    }
    ecs_query_desc_t qdesc = desc->query;
    qdesc.entity = e;
    // An unspecified cache kind becomes Auto.
    if (qdesc.cache_kind == EcsQueryCacheDefault) qdesc.cache_kind = EcsQueryCacheAuto;
    ecs_query_t *query = ecs_query_init(world, &qdesc);
    if (!query) {
        log_error("system query: %s", world->query_error.c_str());
        free_contexts();
        return 0;
    }
    auto *s = new SystemImpl();
    s->hdr.magic = PolySystemMagic;
    s->hdr.free = system_poly_free;
    s->world = world;
    s->pub.entity = e;
    s->pub.run = desc->run;
    s->pub.action = desc->callback;
    s->pub.ctx = desc->ctx;
    s->pub.callback_ctx = desc->callback_ctx;
    s->pub.run_ctx = desc->run_ctx;
    // The world counter gives each system created here a distinct, increasing ordinal, which
    // breaks ties in pipeline order.
    s->pub.ordinal = world->system_ordinal++;
    s->ctx_free = desc->ctx_free;
    s->callback_ctx_free = desc->callback_ctx_free;
    s->run_ctx_free = desc->run_ctx_free;

    QueryImpl *q = impl_of(query);
    // The reusable iterator is prepared once here, including its system fields, for the cached
    // trivial path in system_run.
    iter_init(s->it, world, query, s->storage);
    set_system(s->it, s);
    for (int8_t f = 0; f < query->field_count; f++) {
        s->storage.ids[f] = q->field_ids[f];
        s->storage.sizes[f] = q->field_sizes[f];
        s->storage.sources[f] = 0;
    }

    // The EcsSystem tag puts the entity's table in the id record that pipeline_rebuild scans.
    ecs_add_id(world, e, EcsSystem);
    EcsPoly poly{s};
    ecs_set_id_move(world, e, ecs_pair(ecs_id(EcsPoly), EcsSystem), sizeof(EcsPoly), &poly);
    // A pointer still in poly after the move set is treated as not taken by the component, so the
    // system is freed here.
    if (poly.poly) {
        system_free(s);
        return 0;
    }
    world->pipeline_dirty = true;
    return e;
}

const ecs_system_t *ecs_system_get(const ecs_world_t *world, ecs_entity_t system) {
    auto *s = static_cast<SystemImpl *>(poly_of(world, system, EcsSystem, PolySystemMagic));
    return s ? &s->pub : nullptr;
}

// Runs one system outside the pipeline, between defer begin and end just as ecs_progress wraps
// pipeline_run. It returns silently if the entity has no system or no query.
void ecs_run(ecs_world_t *world, ecs_entity_t system, ecs_ftime_t delta_time, void *param) {
    auto *s = static_cast<SystemImpl *>(poly_of(world, system, EcsSystem, PolySystemMagic));
    const ecs_query_t *query = ecs_query_get(world, system);
    if (!s || !query) return;
    ecs_defer_begin(world);
    system_run(world, s, impl_of(query), delta_time, param);
    ecs_defer_end(world);
}

bool ecs_progress(ecs_world_t *world, ecs_ftime_t user_delta_time) {
    // A nested call made while a frame is running does nothing and only reports the quit state.
    if (world->in_progress) return !world->should_quit;
    int64_t now = now_ns();
    ecs_ftime_t delta;
    // The first frame has no earlier timestamp, so it assumes 1/60 s. Later frames use the
    // measured gap, e.g. 16,666,667 ns gives about 0.0167 s.
    if (world->info.frame_count_total == 0)
        delta = 1.0f / 60.0f;
    else
        delta = (ecs_ftime_t)((double)(now - world->last_frame_ns) * 1e-9);
    world->last_frame_ns = now;
    world->info.delta_time_raw = delta;
    // A non-zero user delta replaces delta_time, while delta_time_raw keeps the measured value.
    if (user_delta_time != 0) delta = user_delta_time;
    world->info.delta_time = delta;
    world->info.world_time_total += (double)delta;
    world->info.frame_count_total++;

    // The rebuild happens before in_progress is set and outside deferral, so it sees every system
    // change made since the last frame.
    if (world->pipeline_dirty) pipeline_rebuild(world);
    world->in_progress = true;
    ecs_defer_begin(world);
    pipeline_run(world, delta);
    ecs_defer_end(world);
    world->in_progress = false;
    // An index loop that re-reads size() lets actions added during the loop run this frame.
    // Copying h first keeps the call valid if an action grows the vector.
    for (size_t i = 0; i < world->frame_actions.size(); i++) {
        Hook h = world->frame_actions[i];
        h.action(world, h.ctx);
    }
    return !world->should_quit;
}
