// One drawn frame on a 640 × 480 software renderer: the clear, 10,000 tile copies of
// the 100 × 100 map (most of them outside the target), the unit's sprite and the
// present.

#include "drawing.h"

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

std::unique_ptr<SDL_Texture, TextureDeleter> solidStrip(SDL_Renderer* renderer, int width, int height)
{
    std::unique_ptr<SDL_Surface, SurfaceDeleter> image(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    for (int x = 0; x < width; x += 32) {
        const SDL_Rect block{x, 0, 32, height};
        const auto shade = static_cast<Uint8>(x / 32 * 30);
        SDL_FillRect(image.get(), &block, SDL_MapRGBA(image->format, shade, 255 - shade, 64, 255));
    }
    return std::unique_ptr<SDL_Texture, TextureDeleter>(SDL_CreateTextureFromSurface(renderer, image.get()));
}

void drawnFrame(benchmark::State& state)
{
    std::unique_ptr<SDL_Surface, SurfaceDeleter> target(
        SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_RGBA32));
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer(SDL_CreateSoftwareRenderer(target.get()));
    if (!renderer) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_SetRenderDrawColor(renderer.get(), 255, 255, 255, 255);
    const auto mapTexture = solidStrip(renderer.get(), 256, 32);
    const auto unitTexture = solidStrip(renderer.get(), 192, 128);

    std::mt19937 generator(12345u);
    std::uniform_int_distribution<int> value(0, 100);
    MapGrid map{100, 100, 32, std::vector<double>(10000)};
    for (double& cell : map.cells) {
        cell = value(generator);
    }
    const Sprite mapSprite{mapTexture.get(), {0, 0, 32, 32}};
    const Sprite unitSprite{unitTexture.get(), {64, 0, 64, 64}};
    const Area unitArea{16.0, 16.0, 64.0, 64.0};
    TickTimer frameTimer{1.0 / 120.0, 0.0, false};

    for (auto _ : state) {
        beginFrame(renderer.get(), 1.0f / 60.0f, frameTimer);
        drawMapTiles(renderer.get(), &frameTimer, map, mapSprite);
        drawSprite(renderer.get(), &frameTimer, unitArea, unitSprite);
        presentFrame(renderer.get(), frameTimer);
        benchmark::DoNotOptimize(target->pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(drawnFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
