#include "tick_timers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct AdvanceCase {
    double interval;
    double elapsed;
    bool tickedBefore;
    float frameTime;
    double elapsedAfter;
    bool tickedAfter;
};

TEST(TickTimerAdvance, ReachingTheIntervalTicksAndKeepsTheExcess)
{
    const std::vector<AdvanceCase> cases{
        // Reaching the interval exactly counts, and leaves exactly nothing over.
        {0.25, 0.125, false, 0.125f, 0.0, true},
        // Short of the interval: no tick, and the flag keeps whatever it had.
        {0.25, 0.0625, false, 0.125f, 0.1875, false},
        {0.25, 0.0625, true, 0.125f, 0.1875, true},
        // Past it: the excess is carried over, not dropped.
        {0.25, 0.125, false, 0.25f, 0.125, true},
        // Two intervals at once still give one tick; an interval stays in elapsed.
        {0.25, 0.0, false, 0.75f, 0.5, true},
    };
    for (const AdvanceCase& c : cases) {
        TickTimer timer{c.interval, c.elapsed, c.tickedBefore};
        updateTickTimers(c.frameTime, timer);
        EXPECT_EQ(timer.elapsed, c.elapsedAfter) << "elapsed " << c.elapsed << " + " << c.frameTime;
        EXPECT_EQ(timer.ticked, c.tickedAfter) << "elapsed " << c.elapsed << " + " << c.frameTime;
        EXPECT_EQ(timer.interval, c.interval);
    }
}

TEST(TickTimerAdvance, ALongFrameIsTickedOffOneAdvanceAtATime)
{
    TickTimer timer{0.25, 0.0, false};
    std::vector<bool> ticks;
    std::vector<double> elapsed;
    const std::vector<float> frames{1.0f, 0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.0625f};
    for (const float frameTime : frames) {
        updateTickTimers(frameTime, timer);
        ticks.push_back(timer.ticked);
        elapsed.push_back(timer.elapsed);
        clearTickFlags(timer);
    }
    EXPECT_EQ(ticks, (std::vector<bool>{true, true, true, true, true, false}));
    EXPECT_EQ(elapsed, (std::vector<double>{0.75, 0.5625, 0.375, 0.1875, 0.0, 0.0625}));
}

TEST(TickTimerAdvance, TheFrameTimeIsWidenedNotRounded)
{
    // The first frame's 1/60 s as a float lies slightly above 1/60; the timer
    // accumulates exactly that float.
    TickTimer nutrientTimer;
    updateTickTimers(1.0f / 60.0f, nutrientTimer);
    EXPECT_FALSE(nutrientTimer.ticked);
    EXPECT_EQ(nutrientTimer.elapsed, static_cast<double>(1.0f / 60.0f));
    EXPECT_GT(nutrientTimer.elapsed, 1.0 / 60.0);
}

TEST(TickTimerClear, LowersEveryFlagAndKeepsTheTime)
{
    for (const bool ticked : {true, false}) {
        TickTimer timer{0.25, 0.125, ticked};
        clearTickFlags(timer);
        EXPECT_FALSE(timer.ticked);
        EXPECT_EQ(timer.interval, 0.25);
        EXPECT_EQ(timer.elapsed, 0.125);
    }
}

TEST(TimerGate, OpensOnlyForATimerThatTicked)
{
    const TickTimer up{0.1, 0.0, true};
    const TickTimer down{0.1, 0.0, false};
    EXPECT_TRUE(timerTicked(&up));
    EXPECT_FALSE(timerTicked(&down));
    // A timer entity that lost its TickTimer never opens the gate.
    EXPECT_FALSE(timerTicked(nullptr));
}

} // namespace
