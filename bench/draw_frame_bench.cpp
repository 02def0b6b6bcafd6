// One drawn frame on a 640 × 480 software renderer: the clear, 10,000 tile copies of
// the 100 × 100 map (most of them outside the target), the unit's sprite and the
// present.

#include "drawing.h"
#include "support/software_canvas.h"

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Blocks of 32 pixels' width in different shades, one per tile picture.
std::vector<Rgba> shades(int blocks)
{
    std::vector<Rgba> colours;
    for (int i = 0; i < blocks; ++i) {
        const auto shade = static_cast<std::uint8_t>(i * 30);
        colours.push_back({shade, static_cast<std::uint8_t>(255 - shade), 64, 255});
    }
    return colours;
}

void drawnFrame(benchmark::State& state)
{
    SoftwareCanvas canvas(640, 480);
    SDL_Renderer* renderer = canvas.renderer();
    SDL_Texture* mapTexture = canvas.strip(shades(8), 32, 32);
    SDL_Texture* unitTexture = canvas.strip(shades(6), 32, 128);

    std::mt19937 generator(12345u);
    std::uniform_int_distribution<int> value(0, 100);
    MapGrid map{100, 100, 32, std::vector<double>(10000)};
    for (double& cell : map.cells) {
        cell = value(generator);
    }
    const Sprite mapSprite{mapTexture, {0, 0, 32, 32}};
    const Sprite unitSprite{unitTexture, {64, 0, 64, 64}};
    const Area unitArea{16.0, 16.0, 64.0, 64.0};
    TickTimer frameTimer{1.0 / 120.0, 0.0, false};

    for (auto _ : state) {
        beginFrame(renderer, 1.0f / 60.0f, frameTimer);
        drawMapTiles(renderer, &frameTimer, map, mapSprite);
        drawSprite(renderer, &frameTimer, unitArea, unitSprite);
        presentFrame(renderer, frameTimer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(drawnFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
