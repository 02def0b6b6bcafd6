// The click handling on a world of its own: who receives a click, and what.
#include "click_handling.h"

#include "components.h"
#include "support/game_on_canvas.h"

#include <flecs.h>
#include <gtest/gtest.h>

#include <deque>

namespace {

using Points = std::deque<std::int32_t>;

// Follower and Second carry both MoveToMouse and MoveQueue. The other three each lack one
// component or are a prefab, so they show whom handleClick skips.
class ClickHandling : public ::testing::Test {
protected:
    flecs::world world;
    flecs::entity follower = world.entity("Follower").add<MoveToMouse>().add<MoveQueue>();
    flecs::entity secondFollower = world.entity("Second").add<MoveToMouse>().add<MoveQueue>();
    flecs::entity queueOnly = world.entity("QueueOnly").add<MoveQueue>();
    flecs::entity mouseOnly = world.entity("MouseOnly").add<MoveToMouse>();
    flecs::entity prefab = world.entity("Prefab").add(flecs::Prefab).add<MoveToMouse>().add<MoveQueue>();
};

// Clicks of every button are queued, each as the point less 32 on both axes: (100, 50) gives (68,
// 18) and (0, 0) gives (−32, −32).
TEST_F(ClickHandling, EveryFollowerQueuesEachClickInOrder)
{
    handleClick(mouseButtonDown(100, 50), world);
    handleClick(mouseButtonDown(0, 0, SDL_BUTTON_RIGHT), world);
    handleClick(mouseButtonDown(639, 479, SDL_BUTTON_MIDDLE), world);
    for (const flecs::entity entity : {follower, secondFollower}) {
        SCOPED_TRACE(entity.name().c_str());
        EXPECT_EQ(entity.get<MoveQueue>()->queuedX, (Points{68, -32, 607}));
        EXPECT_EQ(entity.get<MoveQueue>()->queuedY, (Points{18, -32, 447}));
    }
}

TEST_F(ClickHandling, OnlyEntitiesWithBothComponentsAndNoPrefabReceiveAnything)
{
    handleClick(mouseButtonDown(100, 50), world);
    EXPECT_TRUE(queueOnly.get<MoveQueue>()->queuedX.empty());
    // handleClick never adds a MoveQueue to an entity that only has MoveToMouse.
    EXPECT_FALSE(mouseOnly.has<MoveQueue>());
    EXPECT_TRUE(prefab.get<MoveQueue>()->queuedX.empty());
    // The query is made per click, so a follower that appeared since is found.
    const flecs::entity late = world.entity().add<MoveToMouse>().add<MoveQueue>();
    handleClick(mouseButtonDown(40, 40), world);
    EXPECT_EQ(late.get<MoveQueue>()->queuedX, Points{8});
    // The follower holds both clicks, the one from before the late entity existed and the one
    // after.
    EXPECT_EQ(follower.get<MoveQueue>()->queuedX.size(), 2u);
}

}  // namespace
