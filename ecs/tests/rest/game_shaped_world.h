#pragma once
// A world built the way the game builds its own, in the same order and with stand-in
// components of the same names and shapes (the world library knows nothing of the
// game), serving REST on a port of its own, plus a way to run clients against it
// while it progresses.

#include <flecs.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

struct MapGrid {
  std::int32_t width = 0, height = 0, tileSize = 64;
  std::vector<double> cells;
};
struct TickTimer {
  double interval = 0.1, elapsed = 0.0;
  bool ticked = false;
};
struct Animation {
  std::int32_t columns{}, rows{}, frame = 0;
  float frameTime{}, elapsed = 0.0f;
};
struct Sprite {
  void* texture;
  std::int32_t rect[4];
};
struct NutrientChanger {
  double amount = 3.0;
};
struct MoveQueue {
  std::deque<std::int32_t> queuedX, queuedY;
};
struct MoveTo {
  std::int32_t x = 0, y = 0;
  float arrivalRadius = 5.0f;
};
struct Movement {
  float maxSpeed = 50.0f, velocityX = 0.0f, velocityY = 0.0f, acceleration = 200.0f;
};
struct Area {
  double x, y, width, height;
  float remainderX = 0.0f, remainderY = 0.0f;
};
struct MoveToMouse {};
struct Camera {};
struct FrameTimer {};

namespace rest_test {

class GameShapedWorld {
 public:
  // Builds the world, with REST on a free port of the kernel's, or with
  // `defaultPort` on 27750 as the game has it.
  explicit GameShapedWorld(bool defaultPort = false);

  flecs::world world;
  flecs::entity prefab, nutrientTimer, frameTimer, map, camera, unit;
  // The port the Rest singleton holds after set-up.
  std::uint16_t port = 0;
  // Per system, the names of the entities its callback saw since the last clear.
  std::map<std::string, std::vector<std::string>> seen;
  std::int64_t frames = 0;

  // The unit's "#<index>" and index, as replies show it.
  std::string unitName() const;
  std::uint32_t index(flecs::entity e) const { return static_cast<std::uint32_t>(e.id()); }

  void frame() {
    world.progress();
    ++frames;
  }

  // Runs `client` on another thread while this one keeps the world progressing.
  template <class Client>
  auto serve(Client client) {
    auto result = std::async(std::launch::async, std::move(client));
    while (result.wait_for(std::chrono::microseconds(200)) != std::future_status::ready) frame();
    return result.get();
  }

 private:
  void systems();
};

}  // namespace rest_test
