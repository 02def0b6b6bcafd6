#pragma once
// The REST addon of one world: the servers its Rest values started, pumped at the end
// of every frame, and stopped before the world goes; and its command captures.
//
// A Rest value's `impl` is the RestServer it started (owned here, looked up by that
// pointer). A server whose value goes away while requests are being answered (the
// singleton removed over REST) is released only after the pump, since a server
// cannot be stopped from inside its own handler.

#include <flecs.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command_capture.h"
#include "rest/rest_server.h"

namespace ecs::rest {

class RestAddon {
public:
    explicit RestAddon(ecs_world_t *world) : world_(world), commands_(world) {}

    // The addon of a world (every world has one from its start).
    static RestAddon &of(const ecs_world_t *world);
    RestAddon(const RestAddon &) = delete;
    RestAddon &operator=(const RestAddon &) = delete;

    // Starts a server answering requests on the world; null when it cannot listen (one
    // line went to stderr) or the world is being finalised. An empty address means
    // 127.0.0.1.
    RestServer *start(std::uint16_t port, const std::string &address);
    // Whether `server` listens where a value asks for.
    static bool listensOn(const RestServer &server, std::uint16_t port, const std::string &address);
    // The value that started `server` is gone: stop and free it, now or after the pump.
    void release(void *server);

    CommandCapture &commands() { return commands_; }

    // At the end of every frame: ends a command capture that spans a whole frame,
    // answers what waits, then frees released servers.
    void frame();
    // First thing when the world is finalised: every waiting request gets 503 and no
    // server runs after this.
    void shutdown();

private:
    ecs_world_t *world_;
    std::vector<std::unique_ptr<RestServer>> live_;
    std::vector<std::unique_ptr<RestServer>> released_;
    bool pumping_ = false;
    bool shutDown_ = false;
    CommandCapture commands_;
};

} // namespace ecs::rest
