// One world frame played without a world: the bodies called in the game's phase
// order, with the real software renderer, to see which frames change nutrients and
// which are drawn.

#include "animation.h"
#include "drawing.h"
#include "movement.h"
#include "nutrients.h"
#include "support/software_canvas.h"
#include "tick_timers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float firstFrameTime = 1.0f / 60.0f;

class FramePlayer {
public:
    FramePlayer()
        : canvas_(64, 64), map_{2, 2, 32, {50.0, 50.0, 50.0, 50.0}},
          mapSprite_{nullptr, {0, 0, 32, 32}},
          unitSprite_{canvas_.strip({spriteColour}, 16, 16), {0, 0, 16, 16}}
    {
    }

    struct Outcome {
        bool nutrientsChanged;
        bool drawn;
    };

    Outcome play(float frameTime)
    {
        canvas_.fill(marker);
        const double fedCellBefore = map_.cells[0];

        // PreUpdate
        updateTickTimers(frameTime, nutrientTimer_);
        updateTickTimers(frameTime, frameTimer_);
        // OnUpdate
        moveTowardsTarget(frameTime, unitArea_, movement_, moveTo_, queue_);
        applyNutrientChange(&nutrientTimer_, &map_, changer_, unitArea_);
        spreadNutrients(&nutrientTimer_, map_);
        // PostUpdate
        clearTickFlags(nutrientTimer_);
        clearTickFlags(frameTimer_);
        animateSprite(frameTime, unitSprite_, animation_);
        // PreStore, OnStore
        beginFrame(canvas_.renderer(), frameTime, frameTimer_);
        drawMapTiles(canvas_.renderer(), &frameTimer_, map_, mapSprite_);
        drawSprite(canvas_.renderer(), &frameTimer_, unitArea_, unitSprite_);
        presentFrame(canvas_.renderer(), frameTimer_);

        // "map.png" is missing here, so a drawn frame is white with the unit on it.
        const bool drawn = canvas_.pixel(40, 40) == white && canvas_.pixel(4, 4) == spriteColour;
        const bool untouched = canvas_.allPixelsAre(marker);
        EXPECT_TRUE(drawn || untouched) << "a frame is drawn whole or not at all";
        EXPECT_FALSE(frameTimer_.ticked) << "every flag is down at the end of a frame";
        EXPECT_FALSE(nutrientTimer_.ticked);
        return {map_.cells[0] != fedCellBefore, drawn};
    }

    // The indices (from 1) of the frames among the next count that are drawn.
    std::vector<int> drawnFrames(float frameTime, int count)
    {
        std::vector<int> drawn;
        for (int frame = 1; frame <= count; ++frame) {
            if (play(frameTime).drawn) {
                drawn.push_back(frame);
            }
        }
        return drawn;
    }

    const TickTimer& nutrientTimer() const { return nutrientTimer_; }

private:
    SoftwareCanvas canvas_;
    TickTimer nutrientTimer_{};
    TickTimer frameTimer_{1.0 / 120.0, 0.0, false};
    MapGrid map_;
    Sprite mapSprite_;
    Sprite unitSprite_;
    // A unit at rest on its own target over the first cell.
    Area unitArea_{0.0, 0.0, 16.0, 16.0};
    Movement movement_{100.0f, 0.0f, 0.0f, 1000.0f};
    MoveTo moveTo_{0, 0};
    MoveQueue queue_;
    Animation animation_{1, 1, 0, 0.1f};
    NutrientChanger changer_{2.0};
};

TEST(FrameCadence, TheFirstFrameIsDrawnAndFeedsNothing)
{
    FramePlayer player;
    const FramePlayer::Outcome first = player.play(firstFrameTime);
    EXPECT_TRUE(first.drawn);
    EXPECT_FALSE(first.nutrientsChanged);
    EXPECT_EQ(player.nutrientTimer().elapsed, static_cast<double>(firstFrameTime));
}

TEST(FrameCadence, DrawnFramesFollowTheSecondAdvance)
{
    struct Case {
        const char* name;
        float frameTime;
        int frames;
        std::vector<int> drawn;
    };
    const std::vector<Case> cases{
        // The "Pre-tick" advance ticks in frames 3, 5 and 7, unseen, and takes an
        // interval off each time: the ninth frame is the first drawn.
        {"1/512 s", 1.0f / 512.0f, 18, {9, 18}},
        {"2.5 ms", 0.0025f, 8, {2, 4, 6, 8}},
        // In the second frame "Pre-tick" reaches the interval, which keeps
        // "PreDraw" below it until the third.
        {"3 ms", 0.003f, 9, {3, 6, 9}},
        // Half the interval or more: every frame.
        {"1/240 s", 1.0f / 240.0f, 5, {1, 2, 3, 4, 5}},
        {"1/60 s", 1.0f / 60.0f, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        FramePlayer player;
        ASSERT_TRUE(player.play(firstFrameTime).drawn);
        EXPECT_EQ(player.drawnFrames(c.frameTime, c.frames), c.drawn) << c.name;
    }
}

TEST(FrameCadence, NutrientsChangeOncePerTenthOfASecond)
{
    FramePlayer player;
    std::vector<int> changed;
    for (int frame = 1; frame <= 18; ++frame) {
        if (player.play(firstFrameTime).nutrientsChanged) {
            changed.push_back(frame);
        }
    }
    // Six float sixtieths of a second add up to just over 0.1.
    EXPECT_EQ(changed, (std::vector<int>{6, 12, 18}));
}

} // namespace
