#include "tick_timers.h"

void updateTickTimers(float deltaTime, TickTimer& timer)
{
    timer.elapsed += static_cast<double>(deltaTime);
    // One tick per advance at most: a long frame leaves whole intervals in elapsed,
    // and the following advances tick them off one by one.
    if (timer.elapsed >= timer.interval) {
        timer.ticked = true;
        timer.elapsed -= timer.interval;
    }
}

void clearTickFlags(TickTimer& timer)
{
    timer.ticked = false;
}

bool timerTicked(const TickTimer* timer)
{
    return timer != nullptr && timer->ticked;
}
