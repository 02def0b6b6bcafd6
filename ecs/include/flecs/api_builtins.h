// Builtin components and entities. Their ids are fixed by the world's start-up order.
#pragma once
#include "api_types.h"

FLECS_C_BEGIN

/* flecs.core.Component: what makes an entity a component. */
typedef struct EcsComponent {
    ecs_size_t size;
    ecs_size_t alignment;
} EcsComponent;

/* flecs.core.Identifier: names and symbols, as (Identifier, Name) / (Identifier, Symbol). */
typedef struct EcsIdentifier {
    char *value;
    ecs_size_t length;
    uint64_t hash;
} EcsIdentifier;

/* flecs.core.Poly: owns an object of the library (a query or a system) attached to an
 * entity as (Poly, Query) or (Poly, System). */
typedef struct EcsPoly {
    void *poly;
} EcsPoly;

/* flecs.rest.Rest: setting this singleton starts the REST server. */
typedef struct EcsRest {
    uint16_t port;
    char *ipaddr;
    void *impl;
} EcsRest;

/* flecs.doc.Description: documentation of an entity, as (Description, Brief),
 * (Description, Link), ... pairs holding the text. */
typedef struct EcsDocDescription {
    char *value;
} EcsDocDescription;

#define FLECS_BUILTIN_ID(n) ((ecs_entity_t)(FLECS_HI_COMPONENT_ID + (n)))

static const ecs_entity_t FLECS_IDEcsComponentID_ = 1;
static const ecs_entity_t FLECS_IDEcsIdentifierID_ = 2;
static const ecs_entity_t FLECS_IDEcsPolyID_ = 3;
static const ecs_entity_t FLECS_IDEcsRestID_ = 4;
static const ecs_entity_t FLECS_IDEcsDocDescriptionID_ = 5;
/* First low id handed to components registered by the application. */
#define FLECS_FIRST_USER_COMPONENT_ID 8

static const ecs_entity_t EcsWorld = FLECS_BUILTIN_ID(0);
static const ecs_entity_t EcsFlecs = FLECS_BUILTIN_ID(1);
static const ecs_entity_t EcsFlecsCore = FLECS_BUILTIN_ID(2);
static const ecs_entity_t EcsFlecsSystem = FLECS_BUILTIN_ID(3);
static const ecs_entity_t EcsFlecsPipeline = FLECS_BUILTIN_ID(4);
static const ecs_entity_t EcsFlecsRest = FLECS_BUILTIN_ID(5);
static const ecs_entity_t EcsModule = FLECS_BUILTIN_ID(6);
static const ecs_entity_t EcsPrefab = FLECS_BUILTIN_ID(7);
static const ecs_entity_t EcsDisabled = FLECS_BUILTIN_ID(8);
static const ecs_entity_t EcsIsA = FLECS_BUILTIN_ID(9);
static const ecs_entity_t EcsChildOf = FLECS_BUILTIN_ID(10);
static const ecs_entity_t EcsDependsOn = FLECS_BUILTIN_ID(11);
static const ecs_entity_t EcsOnInstantiate = FLECS_BUILTIN_ID(12);
static const ecs_entity_t EcsOverride = FLECS_BUILTIN_ID(13);
static const ecs_entity_t EcsInherit = FLECS_BUILTIN_ID(14);
static const ecs_entity_t EcsDontInherit = FLECS_BUILTIN_ID(15);
static const ecs_entity_t EcsWildcard = FLECS_BUILTIN_ID(16);
static const ecs_entity_t EcsAny = FLECS_BUILTIN_ID(17);
static const ecs_entity_t EcsThis = FLECS_BUILTIN_ID(18);
static const ecs_entity_t EcsVariable = FLECS_BUILTIN_ID(19);
static const ecs_entity_t EcsQuery = FLECS_BUILTIN_ID(20);
static const ecs_entity_t EcsName = FLECS_BUILTIN_ID(21);
static const ecs_entity_t EcsSymbol = FLECS_BUILTIN_ID(22);
static const ecs_entity_t EcsRelationship = FLECS_BUILTIN_ID(23);
static const ecs_entity_t EcsTrait = FLECS_BUILTIN_ID(24);
static const ecs_entity_t EcsTarget = FLECS_BUILTIN_ID(25);
static const ecs_entity_t EcsPredEq = FLECS_BUILTIN_ID(26);
static const ecs_entity_t EcsPredMatch = FLECS_BUILTIN_ID(27);
static const ecs_entity_t EcsSystem = FLECS_BUILTIN_ID(28);
static const ecs_entity_t EcsPhase = FLECS_BUILTIN_ID(29);
static const ecs_entity_t EcsOnStart = FLECS_BUILTIN_ID(30);
static const ecs_entity_t EcsPreFrame = FLECS_BUILTIN_ID(31);
static const ecs_entity_t EcsOnLoad = FLECS_BUILTIN_ID(32);
static const ecs_entity_t EcsPostLoad = FLECS_BUILTIN_ID(33);
static const ecs_entity_t EcsPreUpdate = FLECS_BUILTIN_ID(34);
static const ecs_entity_t EcsOnUpdate = FLECS_BUILTIN_ID(35);
static const ecs_entity_t EcsOnValidate = FLECS_BUILTIN_ID(36);
static const ecs_entity_t EcsPostUpdate = FLECS_BUILTIN_ID(37);
static const ecs_entity_t EcsPreStore = FLECS_BUILTIN_ID(38);
static const ecs_entity_t EcsOnStore = FLECS_BUILTIN_ID(39);
static const ecs_entity_t EcsPostFrame = FLECS_BUILTIN_ID(40);
static const ecs_entity_t EcsOneOf = FLECS_BUILTIN_ID(41);
static const ecs_entity_t EcsObserver = FLECS_BUILTIN_ID(42);
static const ecs_entity_t EcsCanToggle = FLECS_BUILTIN_ID(43);
static const ecs_entity_t EcsFinal = FLECS_BUILTIN_ID(44);
static const ecs_entity_t EcsPipeline = FLECS_BUILTIN_ID(45);
static const ecs_entity_t EcsBuiltinPipeline = FLECS_BUILTIN_ID(46);
static const ecs_entity_t EcsFlecsDoc = FLECS_BUILTIN_ID(47);
static const ecs_entity_t EcsDocBrief = FLECS_BUILTIN_ID(48);
static const ecs_entity_t EcsDocDetail = FLECS_BUILTIN_ID(49);
static const ecs_entity_t EcsDocLink = FLECS_BUILTIN_ID(50);
static const ecs_entity_t EcsDocColor = FLECS_BUILTIN_ID(51);
static const ecs_entity_t EcsFlecsMeta = FLECS_BUILTIN_ID(52);
static const ecs_entity_t EcsMetaPrimitive = FLECS_BUILTIN_ID(53);
static const ecs_entity_t EcsMetaOpaque = FLECS_BUILTIN_ID(54);
static const ecs_entity_t EcsFlecsScript = FLECS_BUILTIN_ID(55);
static const ecs_entity_t EcsScript = FLECS_BUILTIN_ID(56);
/* One past the last builtin; the application's entities are numbered from here. */
#define FLECS_BUILTIN_COUNT 57
#define FLECS_FIRST_USER_ENTITY_ID FLECS_BUILTIN_ID(FLECS_BUILTIN_COUNT)

FLECS_C_END
