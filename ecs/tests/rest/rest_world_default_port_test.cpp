// The world's REST server on the real default port, as the game switches it on: it
// holds the "rest_port" lock.

#include "rest_world_fixture.h"

namespace {

using namespace rest_test;

TEST(RestDefaultPort, PortZeroServesOn27750OnLoopbackAndIsWrittenBack) {
    GameShapedWorld game(true);
    const EcsRest *rest = game.world.get<flecs::Rest>();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->port, 27750);
    EXPECT_EQ(rest->ipaddr, nullptr);
    // Held by a program outside the tests (a running game): nothing to test here.
    if (rest->impl == nullptr) GTEST_SKIP() << "port 27750 is taken";
    const Reply reply =
        game.serve([] { return roundTrip(27750, request("GET", "/entity/Map"), std::chrono::milliseconds(0)); });
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(Json::parse(reply.body),
              Json::parse(R"j({"name":"Map", "components":{"MapGrid":null, "Sprite":null}})j"));
}

} // namespace
