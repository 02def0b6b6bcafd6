// Stand-ins for the game's components: the same names (a type registers under its
// C++ name, and replies and lookups show it) and the same shapes and traits, so
// that the world library's tests, benchmarks and fuzz targets see the tables, hooks
// and sizes the game gives it without knowing the game.
#pragma once

#include <cstdint>
#include <deque>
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
    void *texture;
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
