/*
 * Tests queueClickTarget, which appends a mouse-button event's point, less 32 on each axis, to the
 * back of a MoveQueue's two parallel deques. The shift is the same for every button, no limit
 * applies, and results below zero or past the integer range are kept as computed.
 */
#include "click_targets.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Builds a single-click button-down event; only type, button, clicks and position are set, and
// everything else stays zeroed.
SDL_Event buttonDown(Uint8 button, Sint32 x, Sint32 y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = button;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return event;
}

TEST(ClickTargets, EveryButtonQueuesThePointShiftedUpAndLeft)
{
    // All five SDL buttons turn (300, 200) into the same (268, 168).
    for (const Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1, SDL_BUTTON_X2}) {
        MoveQueue queue;
        queueClickTarget(buttonDown(button, 300, 200), queue);
        EXPECT_EQ(queue.queuedX, std::deque<std::int32_t>{268}) << "button " << int{button};
        EXPECT_EQ(queue.queuedY, std::deque<std::int32_t>{168}) << "button " << int{button};
    }
}

TEST(ClickTargets, ClicksQueueInOrderWithoutLimitAndKeepNegativeTargets)
{
    MoveQueue queue;
    queueClickTarget(buttonDown(SDL_BUTTON_LEFT, 0, 0), queue);
    queueClickTarget(buttonDown(SDL_BUTTON_RIGHT, 100, 50), queue);
    queueClickTarget(buttonDown(SDL_BUTTON_LEFT, 639, 479), queue);
    EXPECT_EQ(queue.queuedX, (std::deque<std::int32_t>{-32, 68, 607}));
    EXPECT_EQ(queue.queuedY, (std::deque<std::int32_t>{-32, 18, 447}));

    // A thousand more clicks show there is no cap; the last one, (999, 999), lands at 967.
    for (int i = 0; i < 1000; ++i) {
        queueClickTarget(buttonDown(SDL_BUTTON_LEFT, i, i), queue);
    }
    EXPECT_EQ(queue.queuedX.size(), 1003u);
    EXPECT_EQ(queue.queuedY.size(), 1003u);
    EXPECT_EQ(queue.queuedX.back(), 999 - 32);
}

TEST(ClickTargets, ACoordinateAtTheLowerLimitWrapsInsteadOfOverflowing)
{
    MoveQueue queue;
    constexpr Sint32 lowest = std::numeric_limits<Sint32>::min();
    queueClickTarget(buttonDown(SDL_BUTTON_LEFT, lowest, 0), queue);
    // The Sint32 minimum less 32 wraps in 32 bits: −2^31 − 32 becomes 2^31 − 32, which is max −
    // 31.
    EXPECT_EQ(queue.queuedX.front(), std::numeric_limits<std::int32_t>::max() - 31);
}

} // namespace
