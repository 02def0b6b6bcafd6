/*
 * Every entity that has both MoveToMouse and MoveQueue gets the clicked point queued as a later
 * move target.
 */
#include "click_handling.h"

#include "click_targets.h"
#include "components.h"

void handleClick(SDL_Event event, const flecs::world& world)
{
    const auto followers = world.query_builder<const MoveToMouse, MoveQueue>().build();
    followers.each([&event](const MoveToMouse&, MoveQueue& queue) { queueClickTarget(event, queue); });
}
