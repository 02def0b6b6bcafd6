#pragma once
// The game-shaped world for the fuzz targets that drive the routes and queries: a
// small map, systems that cope with whatever a request deleted, and a child of the
// map so that scoped names have somewhere to resolve.

#include "game_shaped_world.h"

namespace fuzz_world {

class FuzzWorld : public ecs_test::GameShapedWorld {
public:
    FuzzWorld() : GameShapedWorld({.mapSide = 4, .guardHandles = true}) { world.entity("Map::Tile").add<Camera>(); }
};

} // namespace fuzz_world
