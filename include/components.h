#pragma once

// The game's component types. The world library picks each type's lifecycle hooks
// from its C++ traits, so the traits below are part of the contract: the
// static_asserts at the end keep them from drifting.

#include <SDL_rect.h>
#include <SDL_render.h>

#include <cstdint>
#include <deque>
#include <type_traits>
#include <utility>
#include <vector>

// The nutrient grid: width × height cells, row after row.
struct MapGrid {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t tileSize = 64;
    std::vector<double> cells;

    MapGrid() = default;
    MapGrid(std::int32_t gridWidth, std::int32_t gridHeight, std::int32_t gridTileSize,
            std::vector<double> gridCells)
        : width(gridWidth), height(gridHeight), tileSize(gridTileSize), cells(std::move(gridCells))
    {
    }

    MapGrid(const MapGrid&) = default;
    MapGrid& operator=(const MapGrid&) = default;

    // A moved-from grid keeps its dimensions; only the cell storage changes hands.
    MapGrid(MapGrid&& other) noexcept
        : width(other.width), height(other.height), tileSize(other.tileSize),
          cells(std::move(other.cells))
    {
        other.cells.clear();
    }

    MapGrid& operator=(MapGrid&& other) noexcept
    {
        width = other.width;
        height = other.height;
        tileSize = other.tileSize;
        // Self-move-assignment of a std::vector may empty it; a grid moved onto
        // itself has to stay as it was.
        if (this != &other) {
            cells = std::move(other.cells);
            other.cells.clear();
        }
        return *this;
    }

    ~MapGrid() = default;
};

// True when the cells hold exactly width × height values, the promise every reader
// of a grid depends on for its indices.
inline bool hasConsistentCells(const MapGrid& grid)
{
    if (grid.width < 0 || grid.height < 0) {
        return false;
    }
    const auto expected = static_cast<std::uint64_t>(grid.width) * static_cast<std::uint64_t>(grid.height);
    return expected == grid.cells.size();
}

struct TickTimer {
    double interval = 0.1;
    double elapsed = 0.0;
    bool ticked = false;
};

// columns, rows and frameTime have no meaningful default; they start at zero so
// that an Animation nobody filled in reads as outside its limits rather than as
// leftover memory.
struct Animation {
    std::int32_t columns{};
    std::int32_t rows{};
    std::int32_t frame = 0;
    float frameTime{};
    float elapsed = 0.0f;
};

// The texture belongs to the texture cache; the component only points at it.
struct Sprite {
    SDL_Texture* texture;
    SDL_Rect srcRect;
};

struct NutrientChanger {
    double amount = 3.0;
};

// The n-th entries of the two queues form one target point.
struct MoveQueue {
    std::deque<std::int32_t> queuedX;
    std::deque<std::int32_t> queuedY;

    MoveQueue() = default;
    MoveQueue(const MoveQueue&) = default;
    MoveQueue& operator=(const MoveQueue&) = default;

    MoveQueue(MoveQueue&& other) noexcept(std::is_nothrow_move_constructible_v<std::deque<std::int32_t>>)
        : queuedX(std::move(other.queuedX)), queuedY(std::move(other.queuedY))
    {
        // A moved-from deque is only promised to be valid; the source must be empty.
        other.queuedX.clear();
        other.queuedY.clear();
    }

    MoveQueue& operator=(MoveQueue&& other) noexcept
    {
        // Self-move-assignment of a std::deque empties it; a queue moved onto
        // itself has to keep its entries.
        if (this != &other) {
            queuedX = std::move(other.queuedX);
            queuedY = std::move(other.queuedY);
            other.queuedX.clear();
            other.queuedY.clear();
        }
        return *this;
    }

    ~MoveQueue() = default;
};

struct MoveTo {
    std::int32_t x = 0;
    std::int32_t y = 0;
    float arrivalRadius = 5.0f;
};

struct Movement {
    float maxSpeed = 50.0f;
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    float acceleration = 200.0f;
};

// The rectangle has no meaningful default; it starts at zero for the same reason
// as Animation's sheet fields.
struct Area {
    double x{};
    double y{};
    double width{};
    double height{};
    float remainderX = 0.0f;
    float remainderY = 0.0f;
};

struct MoveToMouse {};
struct Camera {};
struct FrameTimer {};

// The two types that own storage: every lifecycle operation is their own.
template <typename T>
inline constexpr bool ownsStorage =
    !std::is_trivially_default_constructible_v<T> && !std::is_trivially_destructible_v<T> &&
    !std::is_trivially_copy_constructible_v<T> && !std::is_trivially_copy_assignable_v<T> &&
    !std::is_trivially_move_constructible_v<T> && !std::is_trivially_move_assignable_v<T>;

// Plain values with defaults: only construction is their own, the rest is bytes.
template <typename T>
inline constexpr bool constructedPlainValue =
    !std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T> &&
    std::is_trivially_destructible_v<T> && std::is_trivially_copy_constructible_v<T> &&
    std::is_trivially_copy_assignable_v<T> && std::is_trivially_move_constructible_v<T> &&
    std::is_trivially_move_assignable_v<T>;

static_assert(ownsStorage<MapGrid>);
static_assert(ownsStorage<MoveQueue>);
static_assert(sizeof(MapGrid) == 40 && alignof(MapGrid) == 8);

static_assert(constructedPlainValue<TickTimer>);
static_assert(constructedPlainValue<Animation>);
static_assert(constructedPlainValue<NutrientChanger>);
static_assert(constructedPlainValue<MoveTo>);
static_assert(constructedPlainValue<Movement>);
static_assert(constructedPlainValue<Area>);

static_assert(std::is_trivial_v<Sprite>);
static_assert(std::is_trivial_v<MoveToMouse> && std::is_empty_v<MoveToMouse>);
static_assert(std::is_trivial_v<Camera> && std::is_empty_v<Camera>);
static_assert(std::is_trivial_v<FrameTimer> && std::is_empty_v<FrameTimer>);
