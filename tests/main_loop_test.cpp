// One pass of the main loop, driven by events pushed into SDL's real queue.
#include "app/main_loop.h"

#include "components.h"
#include "support/game_on_canvas.h"

#include <SDL.h>
#include <flecs.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using Points = std::deque<std::int32_t>;

SDL_Event ofType(Uint32 type)
{
    // Zero-initialised, so every field other than the type reads as 0.
    SDL_Event event{};
    event.type = type;
    return event;
}

SDL_Event quitEvent()
{
    return ofType(SDL_QUIT);
}

class MainLoopPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `SDL_FlushEvents` clears events left over from earlier tests, so each pass sees only the
        // events the test pushes.
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Notes how many targets the unit had queued when each frame ran.
        world.system<const MoveQueue>("Probe").each(
            [this](const MoveQueue& queue) { queuedAtFrame.push_back(queue.queuedX.size()); });
    }
    void TearDown() override { SDL_Quit(); }

    // Pushes the events in order, then runs a single pass. The result is true when the pass saw a
    // quit event.
    bool pass(const std::vector<SDL_Event>& events)
    {
        for (SDL_Event event : events) {
            EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
        // A scratch event the pass reads each event into.
        SDL_Event record;
        return runMainLoopPass(record, world);
    }

    flecs::world world;
    // The unit has only `MoveToMouse` and `MoveQueue`, so clicks fill its queue and nothing
    // consumes it.
    flecs::entity unit = world.entity().add<MoveToMouse>().add<MoveQueue>();
    std::vector<std::size_t> queuedAtFrame;
};

TEST_F(MainLoopPass, APassWithoutEventsRunsOneFrame)
{
    // With no events the pass still runs exactly one frame, with an empty queue.
    EXPECT_FALSE(pass({}));
    EXPECT_EQ(queuedAtFrame, std::vector<std::size_t>{0});
}

TEST_F(MainLoopPass, EventsBehindAQuitAreStillHandledBeforeTheLastFrame)
{
    // Each click is queued 32 less on both axes: (100, 50) becomes (68, 18), and (10, 20) becomes
    // (-22, -12).
    EXPECT_TRUE(pass({quitEvent(), mouseButtonDown(100, 50), quitEvent(), mouseButtonDown(10, 20)}));
    EXPECT_EQ(unit.get<MoveQueue>()->queuedX, (Points{68, -22}));
    EXPECT_EQ(unit.get<MoveQueue>()->queuedY, (Points{18, -12}));
    // One frame, and it saw both clicks.
    EXPECT_EQ(queuedAtFrame, std::vector<std::size_t>{2});
}

TEST_F(MainLoopPass, EveryButtonQueuesAClick)
{
    EXPECT_FALSE(pass({mouseButtonDown(40, 40, SDL_BUTTON_LEFT), mouseButtonDown(41, 40, SDL_BUTTON_MIDDLE),
                       mouseButtonDown(42, 40, SDL_BUTTON_RIGHT), mouseButtonDown(43, 40, SDL_BUTTON_X1),
                       mouseButtonDown(44, 40, SDL_BUTTON_X2)}));
    // 40 − 32 = 8, rising by one per click. The offset is the same whatever the button.
    EXPECT_EQ(unit.get<MoveQueue>()->queuedX, (Points{8, 9, 10, 11, 12}));
    EXPECT_EQ(queuedAtFrame, std::vector<std::size_t>{5});
}

TEST_F(MainLoopPass, OtherEventsChangeNothing)
{
    // Built from a button-down event with the type and state changed, so only the kind of event
    // differs.
    SDL_Event buttonUp = mouseButtonDown(40, 40);
    buttonUp.type = SDL_MOUSEBUTTONUP;
    buttonUp.button.type = SDL_MOUSEBUTTONUP;
    buttonUp.button.state = SDL_RELEASED;
    SDL_Event motion = ofType(SDL_MOUSEMOTION);
    motion.motion.x = 40;
    motion.motion.y = 40;
    SDL_Event key = ofType(SDL_KEYDOWN);
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_Event window = ofType(SDL_WINDOWEVENT);
    window.window.event = SDL_WINDOWEVENT_CLOSE;
    const std::vector<SDL_Event> others{buttonUp,           motion, ofType(SDL_MOUSEWHEEL), key,
                                        ofType(SDL_KEYUP), window, ofType(SDL_USEREVENT)};
    // Neither the window-close event nor the Escape key ends the loop. Only `SDL_QUIT` does, and
    // these events also queue nothing.
    EXPECT_FALSE(pass(others));
    EXPECT_TRUE(unit.get<MoveQueue>()->queuedX.empty());
    EXPECT_EQ(queuedAtFrame, std::vector<std::size_t>{0});
}

}  // namespace
