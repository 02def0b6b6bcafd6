#pragma once

#include <SDL_events.h>
#include <flecs.h>

// One pass of the main loop: takes every pending event into the one reused record,
// hands each mouse-button-down to the click handling before polling the next, then
// advances the world by one frame of measured length. Returns whether a quit event
// was among the events; events behind it are still handled, and the frame still runs.
bool runMainLoopPass(SDL_Event& event, const flecs::world& world);
