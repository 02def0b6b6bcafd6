// Systems, the pipeline and the frame.
#pragma once
#include "api_query.h"

FLECS_C_BEGIN

typedef struct ecs_system_desc_t {
    int32_t _canary;
    ecs_entity_t entity;     /* the system's entity; created when 0 */
    ecs_query_desc_t query;
    ecs_run_action_t run;    /* called once per frame with an iterator, when set */
    ecs_iter_action_t callback; /* called once per matched result */
    void *ctx;
    ecs_ctx_free_t ctx_free;
    void *callback_ctx;
    ecs_ctx_free_t callback_ctx_free;
    void *run_ctx;
    ecs_ctx_free_t run_ctx_free;
    ecs_ftime_t interval;    /* accepted, not used */
    int32_t rate;            /* accepted, not used */
    ecs_entity_t tick_source; /* accepted, not used */
    bool multi_threaded;     /* accepted, not used */
    bool immediate;          /* accepted, not used */
} ecs_system_desc_t;

typedef struct ecs_system_t {
    ecs_entity_t entity;
    ecs_run_action_t run;
    ecs_iter_action_t action;
    void *ctx;
    void *callback_ctx;
    void *run_ctx;
    int64_t ordinal; /* creation order */
} ecs_system_t;

ecs_entity_t ecs_system_init(ecs_world_t *world, const ecs_system_desc_t *desc);
const ecs_system_t *ecs_system_get(const ecs_world_t *world, ecs_entity_t system);
/* Runs one system once, outside the pipeline. */
void ecs_run(ecs_world_t *world, ecs_entity_t system, ecs_ftime_t delta_time, void *param);

/* One frame: measures the frame time (1/60 s for the first frame; a non-zero
 * `delta_time` is used as given), runs every phase's systems, applies the queued
 * changes, then the frame-end actions. Returns false once ecs_quit was called. */
bool ecs_progress(ecs_world_t *world, ecs_ftime_t delta_time);

FLECS_C_END
