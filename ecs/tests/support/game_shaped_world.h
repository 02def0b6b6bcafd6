// A world built the way the game builds its own, in the same order: the named
// entities, the prefab and its one instance, the named query and the ten systems in
// five phases, the gated ones looking their timer up through a captured handle on
// every call, as the game's do. The world library's tests, the benchmarks and the
// fuzz targets share it, each with the options it needs.
#pragma once

#include <flecs.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "stand_in_components.h"

namespace ecs_test {

enum class RestServer {
    Off,
    // A port the kernel hands out, so that a running game on 27750 cannot get in the way.
    FreePort,
    // 27750, as the game switches it on.
    DefaultPort,
};

struct GameShapedOptions {
    // Set before anything else, as the game does.
    RestServer rest = RestServer::Off;
    // The map has mapSide × mapSide tiles.
    std::int32_t mapSide = 100;
    bool systems = true;
    // Where a REST client or a fuzzer may delete entities between frames, the systems
    // look up the entities they hold handles to only while those are alive.
    bool guardHandles = false;
    // Each system notes the name of every entity it visits in `seen`.
    bool noteEntities = false;
};

class GameShapedWorld {
public:
    explicit GameShapedWorld(const GameShapedOptions &options = {});
    // The systems hold a pointer to this object.
    GameShapedWorld(const GameShapedWorld &) = delete;
    GameShapedWorld &operator=(const GameShapedWorld &) = delete;

    // Declared before the world, so that they outlive the systems writing to them.
    // Per system, the names of the entities it visited since the last clear.
    std::map<std::string, std::vector<std::string>> seen;
    // How many times a system body ran.
    std::int64_t systemCalls = 0;

    flecs::world world;
    flecs::entity prefab, nutrientTimer, frameTimer, map, camera, unit;
    // The port the Rest singleton holds after set-up; 0 when no free port could be had.
    std::uint16_t port = 0;

private:
    void startRest(RestServer rest);
    void addEntities(std::int32_t mapSide);
    void addSystems();
    void visit(const char *system, flecs::iter &it, std::size_t row);
    void note(const char *system, flecs::entity e);
    template <typename T> const T *read(flecs::entity owner) const;
    template <typename T> T *write(flecs::entity owner) const;

    bool guardHandles_;
    bool noteEntities_;
};

} // namespace ecs_test
