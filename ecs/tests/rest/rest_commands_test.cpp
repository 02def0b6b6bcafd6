// The Commands page: a capture records the next frame's deferred commands, which are
// then read back by frame number; captures expire and are bounded.

#include "addons/command_capture.h"
#include "rest_world_fixture.h"

namespace {

using namespace rest_test;

// A system that, while `armed`, adds and removes the Camera tag on each entity with
// a MapGrid and deletes an entity it made in the same frame: queued commands, as
// systems make them.
void addCommandMaker(flecs::world &world, const bool &armed) {
    // Captures world and armed by reference, so both must outlive the world's systems. Each armed
    // run queues an add and a remove on the matched entity, then an add and a delete on a newly
    // made entity: four commands per MapGrid entity.
    world.system<const MapGrid>("CommandMaker").each([&world, &armed](flecs::entity e, const MapGrid &) {
        if (!armed) return;
        e.add<Camera>();
        e.remove<Camera>();
        world.entity().add<FrameTimer>().destruct();
    });
}

TEST_F(RestWorld, ACaptureRecordsTheNextFramesCommands) {
    bool armed = true;
    addCommandMaker(game.world, armed);
    // The reply names the frame the capture will record; it must be at least 1.
    const Json capture = get("/commands/capture");
    ASSERT_TRUE(capture.at("frame").is_number_integer()) << capture;
    const std::int64_t frame = capture.at("frame");
    EXPECT_GE(frame, 1);

    // The serving loop keeps running frames; the capture is there once one has passed.
    Reply reply;
    // Polls until 200, at most 100 times, because the captured frame may not have run when the
    // first request arrives.
    for (int attempt = 0; attempt < 100 && reply.status != 200; ++attempt) {
        reply = call("GET", "/commands/frame/" + std::to_string(frame));
    }
    ASSERT_EQ(reply.status, 200) << reply.body;
    const Json recorded = parsed(reply);
    // The whole frame's commands come in a single sync, in the order they were queued.
    ASSERT_EQ(recorded.at("syncs").size(), 1u) << recorded;
    const Json &sync = recorded.at("syncs").at(0);
    EXPECT_TRUE(sync.at("duration").is_number()) << sync;
    EXPECT_GE(sync.at("duration").get<double>(), 0.0);
    const Json &commands = sync.at("commands");
    ASSERT_EQ(commands.size(), 4u) << commands;
    // next_for_entity links commands on the same entity. The Map's Add points to index 1, and its
    // Remove ends the chain with 0. The made entity's Add points to 3, its Delete.
    EXPECT_EQ(commands[0], Json::parse(R"j({"kind":"Add", "id":"Camera", "entity":"Map", "is_alive":"true",
                                           "next_for_entity":1})j"));
    EXPECT_EQ(commands[1], Json::parse(R"j({"kind":"Remove", "id":"Camera", "entity":"Map", "is_alive":"true",
                                           "next_for_entity":0})j"));
    // The made entity has no fixed name, so its name is taken from the reply and used in the
    // expected objects.
    const std::string made = commands[2].at("entity");
    EXPECT_EQ(
        commands[2],
        Json({{"kind", "Add"}, {"id", "FrameTimer"}, {"entity", made}, {"is_alive", "true"}, {"next_for_entity", 3}}));
    EXPECT_EQ(commands[3], Json({{"kind", "Delete"}, {"entity", made}, {"is_alive", "true"}, {"next_for_entity", 0}}));

    // Asking again reads the same capture; frames without a capture have none.
    EXPECT_EQ(get("/commands/frame/" + std::to_string(frame)), recorded);
    // A frame with no capture, a non-number and a negative number all get 404, with the requested
    // text echoed in the error.
    for (const std::string &other : {std::to_string(frame + 1000), std::string("abc"), std::string("-1")}) {
        reply = call("GET", "/commands/frame/" + other);
        EXPECT_EQ(reply.status, 404) << other;
        EXPECT_EQ(parsed(reply), Json({{"error", "no capture for frame " + other}})) << other;
    }
}

TEST_F(RestWorld, AFrameWithoutQueuedCommandsHasNoSyncs) {
    // No CommandMaker here, so the recorded frame queues nothing and syncs stays empty.
    const std::int64_t frame = get("/commands/capture").at("frame");
    Reply reply;
    for (int attempt = 0; attempt < 100 && reply.status != 200; ++attempt) {
        reply = call("GET", "/commands/frame/" + std::to_string(frame));
    }
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(parsed(reply), Json::parse(R"j({"syncs":[]})j"));
}

TEST_F(RestWorld, OtherCommandRoutesAreNoResource) {
    // Missing frame numbers, extra path segments and other methods match no route. They get a 404
    // with an empty body, unlike the JSON error for an unknown frame.
    for (const auto &[method, target] : {std::pair{"GET", "/commands/frame"},
                                         {"GET", "/commands/frame/"},
                                         {"GET", "/commands/capture/1"},
                                         {"PUT", "/commands/capture"},
                                         {"DELETE", "/commands/frame/1"}}) {
        const Reply reply = call(method, target);
        EXPECT_EQ(reply.status, 404) << method << " " << target;
        EXPECT_EQ(reply.body, "") << method << " " << target;
    }
}

// The capture on its own, with a clock the test moves.
class Capture : public ::testing::Test {
protected:
    flecs::world world;
    bool armed = false;
    ecs::rest::CommandCapture::Clock::time_point now{};
    // The clock returns `now`, so time moves only when a test adds to it. capture is declared
    // after world and now, so both are built before it uses them.
    ecs::rest::CommandCapture capture{world, [this] { return now; }};

    // Calls start, then one progress, then frameEnded, the order in which that frame's commands
    // reach the capture.
    std::int64_t recordOneFrame() {
        const std::int64_t frame = capture.start();
        world.progress();
        capture.frameEnded();
        return frame;
    }
};

// At 59 s the capture survives a frameEnded. At 61 s json() alone reports it gone, so age is also
// checked on read.
TEST_F(Capture, IsDroppedAfterAboutAMinute) {
    const std::int64_t frame = recordOneFrame();
    now += std::chrono::seconds(59);
    capture.frameEnded();
    EXPECT_TRUE(capture.json(frame).has_value());
    now += std::chrono::seconds(2);
    EXPECT_FALSE(capture.json(frame).has_value());
}

TEST_F(Capture, KeepsABoundedNumberOfCapturesAndCommands) {
    world.entity("Target").set<MapGrid>({});
    world.system<const MapGrid>().each([this](flecs::entity e, const MapGrid &) {
        if (!armed) return;
        // Queues kMaxCommands adds plus as many removes, twice the limit, so the stored count
        // shows the cap.
        for (std::size_t i = 0; i < ecs::rest::CommandCapture::kMaxCommands; ++i) e.add<Camera>().remove<Camera>();
    });
    armed = true;
    const std::int64_t busy = recordOneFrame();
    const Json recorded = Json::parse(capture.json(busy).value());
    EXPECT_EQ(recorded.at("syncs").at(0).at("commands").size(), ecs::rest::CommandCapture::kMaxCommands);

    armed = false;
    // With busy still stored, first plus kMaxCaptures - 1 more frames make one over the limit. The
    // oldest capture, busy, is dropped and first stays.
    const std::int64_t first = recordOneFrame();
    for (std::size_t i = 1; i < ecs::rest::CommandCapture::kMaxCaptures; ++i) recordOneFrame();
    EXPECT_FALSE(capture.json(busy).has_value()); // the oldest went first
    EXPECT_TRUE(capture.json(first).has_value());
}

TEST_F(Capture, RecordsNothingOnceStopped) {
    world.entity("Target").set<MapGrid>({});
    world.system<const MapGrid>().each([this](flecs::entity e, const MapGrid &) {
        if (armed) e.add<Camera>();
    });
    armed = true;
    const std::int64_t frame = capture.start();
    // stop() comes before the frame runs, so the queued add is not recorded and json() has nothing
    // for the frame start() handed out.
    capture.stop();
    world.progress();
    capture.frameEnded();
    EXPECT_FALSE(capture.json(frame).has_value());
}

} // namespace
