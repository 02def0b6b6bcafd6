// The traits the builtins carry, and the builtin pipeline's query.
#include "private.h"

namespace ecs_impl {

void bootstrap_traits(ecs_world_t *world) {
    // The ids the world never shares through IsA say so, as any component can.
    for (ecs_entity_t e : {ecs_id(EcsComponent), ecs_id(EcsIdentifier), ecs_id(EcsPoly), ecs_id(EcsDocDescription),
                           EcsPrefab, EcsDisabled, EcsModule, EcsChildOf, EcsIsA})
        add_id_now(world, e, ecs_pair(EcsOnInstantiate, EcsDontInherit));
    for (ecs_entity_t e : {EcsOneOf, EcsCanToggle, EcsFinal}) add_id_now(world, e, EcsTrait);
    // Relationships and traits are not for instancing.
    for (ecs_entity_t e : {EcsIsA, EcsChildOf, EcsDependsOn, EcsOnInstantiate, EcsOverride, EcsInherit, EcsDontInherit,
                           EcsOneOf, EcsCanToggle, EcsFinal})
        add_id_now(world, e, EcsFinal);
}

// The builtin pipeline is the query of every system in a phase, so clients listing
// what a system is matched by see it there.
void bootstrap_pipeline(ecs_world_t *world) {
    add_id_now(world, EcsBuiltinPipeline, EcsPipeline);
    ecs_query_desc_t desc{};
    desc.entity = EcsBuiltinPipeline;
    desc.terms[0].id = EcsSystem;
    desc.terms[0].inout = EcsInOutNone;
    desc.terms[1].id = EcsPhase;
    desc.terms[1].src.id = EcsSelf | EcsUp;
    desc.terms[1].trav = EcsDependsOn;
    desc.terms[1].inout = EcsInOutNone;
    ecs_query_init(world, &desc);
}

} // namespace ecs_impl
