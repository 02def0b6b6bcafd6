/*
 * Tests animateSprite on an Animation of columns, rows, frame, frame time and gathered elapsed
 * time, together with a Sprite whose source rectangle it points at the current cell. Time handed
 * in adds to elapsed. A frame step happens only while elapsed is over the frame time, and frames
 * wrap after columns × rows. The rectangle's x and y are the frame's column and row times the
 * rectangle's own width and height. Animations outside their limits are left untouched, and huge
 * or infinite time still ends on a valid frame.
 */
#include "animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The unit's sheet: 3 columns by 2 rows of 64-pixel frames, each shown 0.1 s.
Animation unitAnimation(std::int32_t frame = 0, float elapsed = 0.0f)
{
    // Braces in field order: columns, rows, frame, frame time, elapsed, which makes six frames in
    // all.
    return Animation{3, 2, frame, 0.1f, elapsed};
}

Sprite unitSprite()
{
    return Sprite{nullptr, {0, 0, 64, 64}};
}

TEST(Animate, StepsByGatheredTimeAndPointsAtTheFramesCell)
{
    struct Case {
        const char* name;
        std::int32_t frame;
        float elapsed;
        // Despite its name, this is the time handed to animateSprite for one run, not the
        // animation's own frame time, which stays 0.1.
        float frameTime;
        std::int32_t frameAfter;
        int x, y;
    };
    // A cell's corner is (frame % 3 × 64, frame / 3 × 64), so frame 4 gives (64, 64) and frame 5
    // gives (128, 64). Starting at 0.05 and adding 0.1 makes 0.15, one step over the frame time.
    // 0.35 holds three whole frame times, so frame 3 lands on column 0, row 1: (0, 64).
    const std::vector<Case> cases{
        {"the first frame of the game stays on frame 0", 0, 0.0f, 1.0f / 60.0f, 0, 0, 0},
        {"one long frame catches up three frames", 0, 0.0f, 0.35f, 3, 0, 64},
        {"the last frame wraps to the first", 5, 0.05f, 0.1f, 0, 0, 0},
        {"frame 1", 0, 0.05f, 0.1f, 1, 64, 0},
        {"frame 2", 1, 0.05f, 0.1f, 2, 128, 0},
        {"frame 4", 3, 0.05f, 0.1f, 4, 64, 64},
        {"frame 5", 4, 0.05f, 0.1f, 5, 128, 64},
    };
    for (const Case& c : cases) {
        Animation animation = unitAnimation(c.frame, c.elapsed);
        Sprite sprite = unitSprite();
        animateSprite(c.frameTime, sprite, animation);
        EXPECT_EQ(animation.frame, c.frameAfter) << c.name;
        EXPECT_EQ(sprite.srcRect.x, c.x) << c.name;
        EXPECT_EQ(sprite.srcRect.y, c.y) << c.name;
        EXPECT_EQ(sprite.srcRect.w, 64) << c.name;
        EXPECT_EQ(sprite.srcRect.h, 64) << c.name;
        // Elapsed ends in (0, 0.1]: above zero because no case spends all its time, and it may
        // equal the frame time, as the next test shows.
        EXPECT_GT(animation.elapsed, 0.0f) << c.name;
        EXPECT_LE(animation.elapsed, 0.1f) << c.name;
    }

    Animation animation = unitAnimation();
    Sprite sprite = unitSprite();
    animateSprite(0.35f, sprite, animation);
    // 0.35 less three steps of 0.1; NEAR because single-precision subtraction leaves rounding.
    EXPECT_NEAR(animation.elapsed, 0.05f, 1e-6);
    animation = unitAnimation();
    animateSprite(1.0f / 60.0f, sprite, animation);
    // A sixtieth of a second is under the frame time, so it stays in elapsed as it is and no step
    // happens.
    EXPECT_EQ(animation.elapsed, 1.0f / 60.0f);
}

// 0.125, 0.25 and 0.0625 are exact in binary, so the sums compare exactly. 0.125 + 0.125 equals
// the frame time 0.25 and does not step; the later 0.3125 exceeds it, steps once and leaves
// 0.0625.
TEST(Animate, ReachingTheFrameTimeExactlyWaitsForTheNextRun)
{
    Animation animation{3, 2, 0, 0.25f, 0.125f};
    Sprite sprite = unitSprite();
    animateSprite(0.125f, sprite, animation);
    EXPECT_EQ(animation.frame, 0);
    EXPECT_EQ(animation.elapsed, 0.25f);
    animateSprite(0.0625f, sprite, animation);
    EXPECT_EQ(animation.frame, 1);
    EXPECT_EQ(animation.elapsed, 0.0625f);
}

TEST(Animate, TheRectangleIsRewrittenOnEveryRun)
{
    Animation animation = unitAnimation(4);
    Sprite sprite{nullptr, {7, 9, 64, 64}};
    // 0.01 s makes no step, yet x and y are recomputed from the frame and the current w and h,
    // overwriting 7 and 9.
    animateSprite(0.01f, sprite, animation);
    EXPECT_EQ(animation.frame, 4);
    EXPECT_EQ(sprite.srcRect.x, 64);
    EXPECT_EQ(sprite.srcRect.y, 64);

    // A new cell size shows at once, in the corner as well as the size.
    sprite.srcRect.w = 32;
    sprite.srcRect.h = 16;
    animateSprite(0.01f, sprite, animation);
    // Frame 4 is column 1, row 1, so the corner is 1 × 32 and 1 × 16.
    EXPECT_EQ(sprite.srcRect.x, 32);
    EXPECT_EQ(sprite.srcRect.y, 16);
    EXPECT_EQ(sprite.srcRect.w, 32);
    EXPECT_EQ(sprite.srcRect.h, 16);
}

TEST(Animate, AnimationsOutsideTheirLimitsAreLeftAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Animation animation;
    };
    // Each case breaks one limit: a frame time not above zero or not a number, columns or rows not
    // above zero, or a frame outside 0 to columns × rows − 1 (6 is one past the last). Elapsed is
    // left at its brace default.
    const std::vector<Case> cases{
        {"no frame time", Animation{3, 2, 0, 0.0f}},
        {"a negative frame time", Animation{3, 2, 0, -0.1f}},
        {"a frame time that is not a number", Animation{3, 2, 0, nan}},
        {"no columns", Animation{0, 2, 0, 0.1f}},
        {"no rows", Animation{3, 0, 0, 0.1f}},
        {"negative columns", Animation{-3, 2, 0, 0.1f}},
        {"a frame before the sheet", Animation{3, 2, -1, 0.1f}},
        {"a frame past the sheet", Animation{3, 2, 6, 0.1f}},
    };
    for (const Case& c : cases) {
        Animation animation = c.animation;
        Sprite sprite{nullptr, {5, 6, 64, 64}};
        animateSprite(0.5f, sprite, animation);
        // Even with 0.5 s passed, neither the animation nor the sprite's corner may change.
        EXPECT_EQ(animation.frame, c.animation.frame) << c.name;
        EXPECT_EQ(animation.elapsed, c.animation.elapsed) << c.name;
        EXPECT_EQ(sprite.srcRect.x, 5) << c.name;
        EXPECT_EQ(sprite.srcRect.y, 6) << c.name;
    }
}

TEST(Animate, TimeTooLargeToCountDownEndsTheCatchUp)
{
    // Taking 0.1 off 1e10 in single precision changes nothing, and nothing at all
    // can be taken off an infinity: the catch-up must still end.
    for (const float gathered : {1e10f, std::numeric_limits<float>::infinity()}) {
        Animation animation = unitAnimation(2, 0.0f);
        Sprite sprite = unitSprite();
        animateSprite(gathered, sprite, animation);
        // Only the bounds are checked; which frame results is not fixed for these inputs.
        EXPECT_GE(animation.frame, 0);
        EXPECT_LT(animation.frame, 6);
        EXPECT_GE(animation.elapsed, 0.0f);
        EXPECT_LE(animation.elapsed, 0.1f);
    }

    // Large but countable: caught up in full.
    Animation animation = unitAnimation();
    Sprite sprite = unitSprite();
    // 60.05 s is 600 frame times of 0.1 plus 0.05. Since 600 steps is a multiple of the six
    // frames, the frame comes back to 0.
    animateSprite(60.05f, sprite, animation);
    EXPECT_EQ(animation.frame, 0);
    EXPECT_LE(animation.elapsed, 0.1f);
}

} // namespace
