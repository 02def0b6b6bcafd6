// Listens on the real default port, so it holds the "rest_port" lock.

#include <gtest/gtest.h>

#include "rest/rest_server.h"
#include "test_client.h"

namespace {

using namespace ecs::rest;

TEST(TransportDefaults, PortZeroMeans27750OnLoopback) {
    RestServer server([](const HttpRequest &) { return HttpReply{}; });
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.port(), 27750);
    EXPECT_EQ(server.address(), "127.0.0.1");
    const rest_test::Reply reply = rest_test::whilePumping(server, [] {
        return rest_test::roundTrip(27750, rest_test::request("GET", "/entity/Map"), std::chrono::milliseconds(100));
    });
    EXPECT_EQ(reply.status, 200);
}

} // namespace
