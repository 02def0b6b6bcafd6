#include <flecs.h>
#include <gtest/gtest.h>

TEST(Smoke, Builds) {
    flecs::world world;
    EXPECT_TRUE(world.progress());
}
