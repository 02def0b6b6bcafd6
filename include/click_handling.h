#pragma once

#include <SDL_events.h>
#include <flecs.h>

// A mouse-button-down event for every entity that follows the mouse: each one that
// has a MoveQueue queues the clicked point. The query is built for this one event
// and gone when it returns, so the click sees the world as it is now. Prefabs are
// left out.
void handleClick(SDL_Event event, const flecs::world& world);
