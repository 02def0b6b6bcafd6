#include "drawing.h"

#include "numeric_conversions.h"
#include "tick_timers.h"

#include <cstdint>

// The renderer's results are not examined: a failed copy (a null texture among
// them) leaves that picture out of the frame, and the frame is still presented.

namespace {

constexpr double valueSpan = 101.0;
constexpr double tilePictures = 8.0;

// The index of a cell's picture in the strip: 0 for 0 up to 7 for 100.
std::int32_t pictureOf(double value)
{
    return truncateToInt32(value / valueSpan * tilePictures);
}

} // namespace

void beginFrame(SDL_Renderer* renderer, float deltaTime, TickTimer& frameTimer)
{
    frameTimer.elapsed += static_cast<double>(deltaTime);
    if (frameTimer.elapsed >= frameTimer.interval) {
        SDL_RenderClear(renderer);
        frameTimer.ticked = true;
        frameTimer.elapsed -= frameTimer.interval;
    }
}

void drawMapTiles(SDL_Renderer* renderer, const TickTimer* frameTimer, const MapGrid& grid,
                  const Sprite& sprite)
{
    // A grid whose cells don't match its dimensions is not drawn at all rather
    // than read past its cells.
    if (!timerTicked(frameTimer) || !hasConsistentCells(grid)) {
        return;
    }
    const std::int64_t width = grid.width;
    const std::int64_t tileSize = grid.tileSize;
    const auto count = static_cast<std::int64_t>(grid.cells.size());
    // Every cell is copied, also those outside the window: the map is never offset,
    // and clipping is the renderer's business.
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t column = i % width;
        const std::int64_t row = i / width;
        const SDL_Rect destination{wrapToInt32(tileSize * column), wrapToInt32(tileSize * row),
                                   grid.tileSize, grid.tileSize};
        SDL_Rect source = sprite.srcRect;
        // The grid's tile size, not the rectangle's width, steps along the strip.
        source.x = wrapToInt32(std::int64_t{sprite.srcRect.x} + std::int64_t{pictureOf(grid.cells[static_cast<std::size_t>(i)])} * tileSize);
        SDL_RenderCopy(renderer, sprite.texture, &source, &destination);
    }
}

void drawSprite(SDL_Renderer* renderer, const TickTimer* frameTimer, const Area& area,
                const Sprite& sprite)
{
    if (!timerTicked(frameTimer)) {
        return;
    }
    const SDL_Rect destination{truncateToInt32(area.x), truncateToInt32(area.y),
                               truncateToInt32(area.width), truncateToInt32(area.height)};
    SDL_RenderCopy(renderer, sprite.texture, &sprite.srcRect, &destination);
}

void presentFrame(SDL_Renderer* renderer, TickTimer& frameTimer)
{
    if (frameTimer.ticked) {
        SDL_RenderPresent(renderer);
        frameTimer.elapsed = 0.0;
        frameTimer.ticked = false;
    }
}
