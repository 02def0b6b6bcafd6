#pragma once

#include "components.h"

// The advance of "Pre-tick": adds the frame time and raises the flag once the
// interval is reached, carrying the excess into the next period.
void updateTickTimers(float deltaTime, TickTimer& timer);

// "Post-Tick": lowers the flag; interval and elapsed stay.
void clearTickFlags(TickTimer& timer);

// The gate of a timer-paced body. The caller looks the timer entity's TickTimer up
// for every entity it visits and passes null when the entity or its TickTimer is
// gone; a gone timer never ticks, so the paced work is skipped.
bool timerTicked(const TickTimer* timer);
