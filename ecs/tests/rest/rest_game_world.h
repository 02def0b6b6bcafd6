#pragma once
// The game-shaped world as the REST tests use it: serving REST on a port of its own
// (or on 27750), with a small map and systems that cope with the entities a request
// deleted and note what they saw, plus a way to run clients against it while it
// progresses.

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>

#include "game_shaped_world.h"

namespace rest_test {

class GameShapedWorld : public ecs_test::GameShapedWorld {
public:
    // Builds the world, with REST on a free port of the kernel's, or with
    // `defaultPort` on 27750 as the game has it.
    explicit GameShapedWorld(bool defaultPort = false);

    std::int64_t frames = 0;

    // The unit's "#<index>" and index, as replies show it.
    std::string unitName() const;
    std::uint32_t index(flecs::entity e) const { return static_cast<std::uint32_t>(e.id()); }

    void frame() {
        world.progress();
        ++frames;
    }

    // Runs `client` on another thread while this one keeps the world progressing.
    template <class Client> auto serve(Client client) {
        auto result = std::async(std::launch::async, std::move(client));
        while (result.wait_for(std::chrono::microseconds(200)) != std::future_status::ready) frame();
        return result.get();
    }
};

} // namespace rest_test
