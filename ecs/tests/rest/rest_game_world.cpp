/*
 * Builds the REST tests' world on the default or a free port, throws if its port stays 0, and
 * names the unit "#<index>" as replies do.
 */
#include "rest_game_world.h"

#include <stdexcept>

namespace rest_test {

GameShapedWorld::GameShapedWorld(bool defaultPort)
    : ecs_test::GameShapedWorld(
          {.rest = defaultPort ? ecs_test::RestServer::DefaultPort : ecs_test::RestServer::FreePort,
           .mapSide = 10,
           .guardHandles = true,
           .noteEntities = true}) {
    if (port == 0) throw std::runtime_error("no port for the REST server");
}

std::string GameShapedWorld::unitName() const { return "#" + std::to_string(index(unit)); }

} // namespace rest_test
