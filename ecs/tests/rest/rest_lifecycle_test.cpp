// The server's life with its world: requests answered only inside a frame and never
// while a system runs, changes seen by the next frame's systems, finalisation, a
// taken port, setting the singleton again and removing it, and the game-shaped world
// surviving the removal of any of its entities over REST.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "rest_world_fixture.h"

namespace {

using namespace rest_test;
using namespace std::chrono_literals;

// Tells whether anything accepts TCP connections on the loopback port. A fresh socket tries to
// connect and is closed either way. The tests use a false result to show that a server stopped
// listening.
bool listening(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) == 0;
    close(fd);
    return connected;
}

// A socket holding a port, so that a server cannot take it.
class PortHolder {
public:
    // The zeroed address leaves port 0, so bind lets the kernel pick a free loopback port, and
    // getsockname reads back which one. Listening on it keeps the port taken until the holder is
    // destroyed.
    PortHolder() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(fd_, 1);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~PortHolder() { close(fd_); }
    // Copying is deleted so that exactly one holder closes the descriptor.
    PortHolder(const PortHolder &) = delete;
    PortHolder &operator=(const PortHolder &) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

TEST_F(RestWorld, RequestsAreAnsweredByTheNextFrame) {
    // The request runs on its own thread while this thread runs no frames, so the server has had
    // no chance to answer.
    auto reply =
        std::async(std::launch::async, [&] { return roundTrip(game.port, request("GET", "/entity/Map"), 0ms); });
    EXPECT_EQ(reply.wait_for(300ms), std::future_status::timeout); // no frame, no answer
    while (reply.wait_for(1ms) != std::future_status::ready) game.frame();
    EXPECT_EQ(reply.get().status, 200);
}

TEST_F(RestWorld, ChangesOverRestAreSeenByTheNextFramesSystems) {
    // "%23" is the encoded '#', so the path names the unit by its index.
    const std::string unit = "/component/%23" + std::to_string(game.index(game.unit));
    // The three changes land between frames: Map gains Animation, the unit loses Movement, and
    // Camera is disabled.
    ASSERT_EQ(call("PUT", "/component/Map?component=Animation").status, 200);
    ASSERT_EQ(call("DELETE", unit + "?component=Movement").status, 200);
    ASSERT_EQ(call("PUT", "/toggle/Camera?enable=false").status, 200);
    // Clearing first leaves only the next frame's record, and the three lists are checked against
    // it.
    game.seen.clear();
    game.frame();
    EXPECT_EQ(game.seen["Animate"], (std::vector<std::string>{"Map", game.unitName()}));
    EXPECT_TRUE(game.seen["Move"].empty());
    EXPECT_EQ(game.seen["DrawSprites"], (std::vector<std::string>{game.unitName()}));

    // A system switched off over REST stops running, and runs again when switched on.
    ASSERT_EQ(call("PUT", "/toggle/Animate?enable=false").status, 200);
    // Cleared again so that the empty check sees only the frame with Animate off.
    game.seen.clear();
    game.frame();
    EXPECT_TRUE(game.seen["Animate"].empty());
    ASSERT_EQ(call("PUT", "/toggle/Animate?enable=true").status, 200);
    game.seen.clear();
    game.frame();
    EXPECT_FALSE(game.seen["Animate"].empty());
}

TEST_F(RestWorld, NoRequestRunsWhileASystemRuns) {
    // The first and the last system of every frame must see the same world, however
    // fast a client changes it.
    std::atomic<int> disagreements{0};
    // FrameStart records, before the frame's other systems, whether the MapGrid holder has Camera.
    // FrameEnd counts a frame in which that changed by its end.
    bool atStart = false;
    game.world.system<const MapGrid>("FrameStart").kind(flecs::PreFrame).each([&](flecs::entity e, const MapGrid &) {
        atStart = e.has<Camera>();
    });
    game.world.system<const MapGrid>("FrameEnd").kind(flecs::PostFrame).each([&](flecs::entity e, const MapGrid &) {
        if (e.has<Camera>() != atStart) ++disagreements;
    });
    // The client flips Camera on Map a hundred times, with PUT on even passes and DELETE on odd
    // ones, while serve keeps frames coming. A request answered mid-frame would show as a
    // disagreement.
    game.serve([&] {
        for (int i = 0; i < 100; ++i) {
            roundTrip(game.port, request(i % 2 ? "DELETE" : "PUT", "/component/Map?component=Camera"), 0ms);
        }
        return 0;
    });
    EXPECT_EQ(disagreements.load(), 0);
}

// With the default deadline: a request whose body stops short of its Content-Length
// waits ten seconds for the rest, then gets 408 and changes nothing.
TEST_F(RestWorld, ARequestWhoseBodyNeverComesGets408AndChangesNothing) {
    using Clock = std::chrono::steady_clock;
    // Timing starts before the connection opens, so the measured wait covers the whole deadline.
    const auto sent = Clock::now();
    const Reply reply = game.serve([&] {
        Connection connection(game.port);
        // The headers promise ten body bytes, but only the three of "abc" follow, and the
        // connection stays open.
        connection.send("PUT /entity/ShortBody HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\nabc");
        // The reply may come before the close is seen; closesWithin then gives the server one more
        // second to close.
        Reply answered = connection.read(20s);
        if (!answered.closed) answered.closed = connection.closesWithin(1s);
        return answered;
    });
    const auto waited = Clock::now() - sent;
    EXPECT_EQ(reply.status, 408);
    EXPECT_TRUE(reply.closed);
    // The wait must be at least the ten-second deadline, with five seconds of slack above it.
    EXPECT_GE(waited, 10s);
    EXPECT_LT(waited, 15s);
    // The name does not resolve to a live entity, so the short request created nothing.
    EXPECT_FALSE(game.world.lookup("ShortBody").is_alive());
    // Whole, the same request creates it.
    const std::string whole = "PUT /entity/ShortBody HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc";
    // Content-Length 3 now matches "abc".
    EXPECT_EQ(game.serve([&] { return roundTrip(game.port, whole, 0ms); }).status, 200);
    EXPECT_TRUE(game.world.lookup("ShortBody").is_alive());
}

TEST(RestLifecycle, FinalisingTheWorldAnswersWaitingRequestsAndStopsTheServer) {
    // Held by pointer so that the world can be destroyed while a request still waits on it.
    auto game = std::make_unique<GameShapedWorld>();
    const std::uint16_t port = game->port;
    // The port is captured by value, so the client never touches the world after reset.
    auto reply = std::async(std::launch::async, [port] { return roundTrip(port, request("GET", "/entity/Map"), 0ms); });
    EXPECT_EQ(reply.wait_for(200ms), std::future_status::timeout);
    // Destroying the world must answer the pending request within two seconds and close the
    // listening socket.
    game.reset();
    ASSERT_EQ(reply.wait_for(2s), std::future_status::ready);
    const Reply answered = reply.get();
    EXPECT_EQ(answered.status, 503);
    EXPECT_EQ(Json::parse(answered.body), Json({{"error", "world is not running"}}));
    EXPECT_FALSE(listening(port));
}

TEST(RestLifecycle, ATakenPortIsReportedAndTheWorldGoesOnWithoutRest) {
    // The holder takes its port before the world asks for it, so the server's listen fails.
    const PortHolder holder;
    flecs::world world;
    // Stderr is captured to check that the failure is logged as exactly one line naming the
    // address.
    testing::internal::CaptureStderr();
    world.set<flecs::Rest>({holder.port(), nullptr, nullptr});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("cannot listen on 127.0.0.1:" + std::to_string(holder.port())), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    // The singleton keeps the requested port, and a null impl marks that no server runs.
    ASSERT_NE(world.get<flecs::Rest>(), nullptr);
    EXPECT_EQ(world.get<flecs::Rest>()->port, holder.port());
    EXPECT_EQ(world.get<flecs::Rest>()->impl, nullptr);
    world.entity("Thing").add<Camera>();
    // Both frames succeed even though REST is off.
    EXPECT_TRUE(world.progress());
    EXPECT_TRUE(world.progress());
}

TEST_F(RestWorld, SettingTheSingletonAgainKeepsOrMovesTheServer) {
    // The server is told apart by the impl pointer of the singleton.
    const void *server = game.world.get<flecs::Rest>()->impl;
    // The same port, or a copy of the value itself: the same server.
    game.world.set<flecs::Rest>({game.port, nullptr, nullptr});
    EXPECT_EQ(game.world.get<flecs::Rest>()->impl, server);
    // The copy carries the running server's impl pointer, and setting it back must keep that
    // server rather than make a second one.
    const EcsRest copy = *game.world.get<flecs::Rest>();
    game.world.set<flecs::Rest>(copy);
    EXPECT_EQ(game.world.get<flecs::Rest>()->impl, server);
    EXPECT_EQ(get("/entity/Map").at("name"), "Map");

    // Another port: the server moves.
    const std::uint16_t old = game.port;
    // The port from freePort may be taken again before set uses it, so up to five ports are tried.
    // game.port moves only when impl shows that a server started.
    for (int attempt = 0; attempt < 5 && game.port == old; ++attempt) {
        game.world.set<flecs::Rest>({freePort(), nullptr, nullptr});
        if (game.world.get<flecs::Rest>()->impl != nullptr) game.port = game.world.get<flecs::Rest>()->port;
    }
    ASSERT_NE(game.port, old);
    EXPECT_FALSE(listening(old));
    EXPECT_EQ(get("/entity/Map").at("name"), "Map");
}

TEST_F(RestWorld, RemovingTheSingletonOverRestStopsTheServerAfterItsReply) {
    // The singleton lives on the entity flecs.rest.Rest and is removed through its own server. The
    // 200 reply shows that the server answers before it stops.
    const Reply reply = call("DELETE", "/component/flecs/rest/Rest?component=flecs.rest.Rest");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(game.world.get<flecs::Rest>(), nullptr);
    EXPECT_FALSE(listening(game.port));
    // A frame after the removal must run with no server.
    game.frame();
    // Set again, it serves again.
    game.world.set<flecs::Rest>({game.port, nullptr, nullptr});
    ASSERT_NE(game.world.get<flecs::Rest>()->impl, nullptr);
    EXPECT_EQ(get("/entity/Map").at("name"), "Map");
    // A copy of the value on another entity shares no server with it.
    EXPECT_EQ(call("PUT", "/entity/Copy").status, 200);
    testing::internal::CaptureStderr();
    // (IsA, Rest) makes Copy inherit the singleton's value; whatever is logged to stderr is
    // captured and not checked.
    EXPECT_EQ(call("PUT", "/component/Copy?component=(flecs.core.IsA,flecs.rest.Rest)").status, 200);
    testing::internal::GetCapturedStderr();
    // Deleting Copy must leave the world's own server serving, as the next get shows.
    EXPECT_EQ(call("DELETE", "/entity/Copy").status, 200);
    EXPECT_EQ(get("/entity/Map").at("name"), "Map");
}

// Deleting or stripping any of the game's entities leaves the world running and
// serving.
TEST(RestLifecycle, TheGameShapedWorldSurvivesLosingAnyOfItsEntities) {
    const char *requests[][2] = {
        {"DELETE", "/entity/Map"},
        {"DELETE", "/entity/NutrientTimer"},
        {"DELETE", "/entity/FrameTimer"},
        {"DELETE", "/entity/Camera"},
        {"DELETE", "/entity/TestPrefab"},
        {"DELETE", "/entity/CameraQuery"},
        {"DELETE", "/entity/Move"},
        {"DELETE", "/entity/MapGrid"},
        {"DELETE", "/entity/TickTimer"},
        {"DELETE", "/entity/Area"},
        {"DELETE", "/entity/MoveQueue"},
        {"DELETE", "/entity/MoveToMouse"},
        {"DELETE", "/component/Map?component=MapGrid"},
        {"DELETE", "/component/FrameTimer?component=TickTimer"},
        {"DELETE", "/component/FrameTimer?component=FrameTimer"},
        {"DELETE", "/component/Move?component=(flecs.core.Poly,flecs.system.System)"},
        {"DELETE", "/component/CameraQuery?component=(flecs.core.Poly,flecs.core.Query)"},
        {"DELETE", "/component/Map?component=(flecs.core.Identifier,flecs.core.Name)"},
        {"PUT", "/component/Map?component=TickTimer"},
        {"PUT", "/component/Camera?component=MapGrid"},
        {"PUT", "/component/Map?component=flecs.core.Prefab"},
        {"PUT", "/toggle/Pre-tick?enable=false"},
    };
    for (const auto &[method, target] : requests) {
        // Each request gets a fresh world on a free port, so each loss is tested alone.
        GameShapedWorld game;
        const Reply reply = game.serve([&] { return roundTrip(game.port, request(method, target), 0ms); });
        EXPECT_EQ(reply.status, 200) << method << " " << target << ": " << reply.body;
        // Three frames let every system run over the damaged world before it is asked again.
        for (int i = 0; i < 3; ++i) game.frame();
        const Reply after = game.serve([&] { return roundTrip(game.port, request("GET", "/world"), 0ms); });
        EXPECT_EQ(after.status, 200) << method << " " << target;
        EXPECT_TRUE(Json::accept(after.body)) << method << " " << target;
        // Only that the body is JSON is checked here, whatever its status.
        const Reply query =
            game.serve([&] { return roundTrip(game.port, request("GET", "/query?name=Post-Tick"), 0ms); });
        EXPECT_TRUE(Json::accept(query.body)) << method << " " << target;
    }
}

} // namespace
