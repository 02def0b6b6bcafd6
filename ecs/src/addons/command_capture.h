#pragma once
// Recording of one frame's deferred commands for the Commands page:
//
//   GET /commands/capture   -> {"frame":<n>}: the commands applied from then until the
//                              end of the next frame are recorded under <n>
//   GET /commands/frame/<n> -> {"syncs":[{"commands":[{"kind":"Add", "id":"Camera",
//                              "entity":"Map", "is_alive":"true", "next_for_entity":0},
//                              ...], "duration":<seconds>}, ...]}
//
// One flush of the queue is one sync. Captures are dropped about a minute after they
// were made, and both their number and the commands each keeps are bounded, so a
// client that keeps asking cannot grow the process without end. The world's queue
// is watched only while a capture records.

#include <flecs.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../addon_api.h"

namespace ecs::rest {

class CommandCapture {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds kKeptFor{60};
    static constexpr std::size_t kMaxCaptures = 64;
    static constexpr std::size_t kMaxCommands = 10000;

    explicit CommandCapture(ecs_world_t *world, std::function<Clock::time_point()> now = Clock::now)
        : world_(world), now_(std::move(now)) {}
    CommandCapture(const CommandCapture &) = delete;
    CommandCapture &operator=(const CommandCapture &) = delete;
    ~CommandCapture() { stop(); }

    // Starts recording (or goes on with the recording already started) and returns
    // the frame number the capture will be found under.
    std::int64_t start();
    // At the end of every frame: a recording that spans a whole frame is kept.
    void frameEnded();
    // No recording after this (the world is being finalised).
    void stop();

    // The JSON of the capture made under `frame`, if there is one.
    std::optional<std::string> json(std::int64_t frame);

private:
    struct Command {
        const char *kind;
        std::string id; // empty for a command on the whole entity
        std::string entity;
        ecs_entity_t entityId;
        bool alive;
    };
    struct Sync {
        std::vector<Command> commands;
        double seconds;
    };
    struct Capture {
        std::int64_t frame;
        Clock::time_point made;
        std::vector<Sync> syncs;
    };

    static void onSyncBegin(void *ctx);
    static void onCommand(const ecs_world_t *world, const flecs_command_t *command, void *ctx);
    static void onSyncEnd(void *ctx);
    void dropExpired(Clock::time_point now);

    ecs_world_t *world_;
    std::function<Clock::time_point()> now_; // when captures were made, for their expiry
    std::optional<Capture> recording_;
    std::size_t recorded_ = 0; // commands in the recording
    Clock::time_point syncStart_;
    std::deque<Capture> kept_;
};

} // namespace ecs::rest
