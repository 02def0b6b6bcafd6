#pragma once

#include "components.h"

#include <SDL_events.h>

// The click rule for one entity that follows the mouse: queues the clicked point,
// shifted 32 pixels up and left, so that a 64-pixel unit ends centred on it. Any
// button counts.
void queueClickTarget(const SDL_Event& event, MoveQueue& queue);
