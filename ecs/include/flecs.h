// The world library: entities, components, queries, systems and the frame, with the
// C interface and, for C++, the typed interface in namespace flecs.
#pragma once

#include "flecs/api_types.h"
#include "flecs/api_builtins.h"
#include "flecs/api_core.h"
#include "flecs/api_query.h"
#include "flecs/api_system.h"

#ifdef __cplusplus
#include "flecs/cpp/base.hpp"
#include "flecs/cpp/entity.hpp"
#include "flecs/cpp/iter.hpp"
#include "flecs/cpp/query.hpp"
#include "flecs/cpp/system.hpp"
#include "flecs/cpp/world.hpp"
#endif
