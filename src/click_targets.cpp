#include "click_targets.h"

#include "numeric_conversions.h"

#include <cstdint>

namespace {

constexpr std::int64_t clickOffset = 32;

} // namespace

void queueClickTarget(const SDL_Event& event, MoveQueue& queue)
{
    // Formed in 64 bits and wrapped like 32-bit arithmetic: a coordinate near the
    // lower limit, which no real window produces, must not overflow.
    queue.queuedX.push_back(wrapToInt32(std::int64_t{event.button.x} - clickOffset));
    queue.queuedY.push_back(wrapToInt32(std::int64_t{event.button.y} - clickOffset));
}
