// Cost of asking the texture cache for a name it already holds, the only request
// after the first.

#include "texture_cache.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void textureCacheHit(benchmark::State& state)
{
    const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> target(
        SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32), SDL_FreeSurface);
    const std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer(
        SDL_CreateSoftwareRenderer(target.get()), SDL_DestroyRenderer);
    TextureCache cache(renderer.get());
    // Entries for the game's two names; the files need not exist for a lookup.
    cache.get("anim.png");
    cache.get("map.png");
    const std::string name = "map.png";
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.get(name));
    }
}
BENCHMARK(textureCacheHit);

}  // namespace
