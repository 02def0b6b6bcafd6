// The program's main function, called by the platform entry with the command line,
// which it does not use.

#include "app/display_check.h"
#include "app/main_loop.h"
#include "game.h"
#include "texture_cache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr int windowWidth = 640;
constexpr int windowHeight = 480;

// Owned by the shell; only SDL_main touches them. The renderer is never destroyed
// by the program: the textures made for it live until the process ends.
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;

// What a failed set-up step leaves behind goes before the process ends, so that
// nothing of it outlives SDL.
int failSetUp()
{
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
        renderer = nullptr;
    }
    SDL_Quit();
    return -1;
}

}  // namespace

int SDL_main(int, char*[])
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::printf("SDL could not initialize! SDL Error: %s\n", SDL_GetError());
        return failSetUp();
    }
    // Video that shows nothing fails set-up like video that won't come up.
    if (const std::optional<std::string> missing = missingDisplay()) {
        std::printf("SDL could not initialize! SDL Error: %s\n", missing->c_str());
        return failSetUp();
    }
    // Without linear filtering the game still runs, only scaled textures look coarser.
    if (!SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1")) {
        std::printf("Warning: Linear texture filtering not enabled!");
    }
    window = SDL_CreateWindow("Quimbrel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, windowWidth,
                              windowHeight, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        std::printf("Window could not be created! SDL_Error: %s\n", SDL_GetError());
        return failSetUp();
    }
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) {
        std::printf("Renderer could not be created! SDL Error: %s\n", SDL_GetError());
        return failSetUp();
    }
    // Every frame clear fills the window with this colour.
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        std::printf("SDL_image could not initialize! SDL_image Error: %s\n", SDL_GetError());
        return failSetUp();
    }

    {
        // Only the game's own copy is ever asked for textures; this one stays empty.
        // Declared first, so freed last: after the game object.
        const TextureCache textureCache(renderer);
        Game game(textureCache, renderer);

        SDL_Event event;
        bool quit = false;
        while (!quit) {
            quit = runMainLoopPass(event, game.world);
        }

        // No frame runs once the window is gone. The world is finalised after SDL
        // has shut down, as the block ends, and touches nothing of it.
        SDL_DestroyWindow(window);
        window = nullptr;
        SDL_Quit();
    }
    return 0;
}
