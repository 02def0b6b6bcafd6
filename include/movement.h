#pragma once

#include "components.h"

// One step of "Move" for one unit: arrival and the queue, steering (accelerate with
// the speed cap, coast, or brake), then integration into whole pixels of the Area
// with the sub-pixel rest kept in the remainders.
void moveTowardsTarget(float deltaTime, Area& area, Movement& movement, MoveTo& target,
                       MoveQueue& queue);
