#include "app/main_loop.h"

#include "click_handling.h"

bool runMainLoopPass(SDL_Event& event, const flecs::world& world)
{
    bool quitSeen = false;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT:
            quitSeen = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            // Any button counts; the click handling sees the whole record.
            handleClick(event, world);
            break;
        default:
            break;
        }
    }
    // 0 asks the world to measure the time since its previous frame.
    ecs_progress(world, 0);
    return quitSeen;
}
