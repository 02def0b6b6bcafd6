// Any bytes as what a client sends on one connection, parsed as the server parses
// them and dispatched to the routes of a fresh game-shaped world (no sockets, no
// queue). Every reply body must be JSON, and the world must still run its frame
// after whatever the requests did to it.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "addons/rest_routes.h"
#include "fuzz_world.h"
#include "rest/http_front_end.h"
#include "rest/memory_channel.h"

namespace {

using namespace ecs::rest;

ecs_world_t *currentWorld = nullptr;

HttpReply dispatch(HttpRequest &&request) {
    HttpReply reply = handleRequest(currentWorld, request);
    if (!reply.body.empty() && !nlohmann::json::accept(reply.body)) std::abort();
    return reply;
}

HttpFrontEnd &frontEnd() {
    static HttpFrontEnd server(
        dispatch, TransportLimits{.maxHeadBytes = 4096, .maxQueryParameters = 16, .keepAliveMaxRequests = 16});
    return server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_world::FuzzWorld game;
    flecs::world &world = game.world;
    world.progress();
    currentWorld = world.c_ptr();
    MemoryChannel channel(std::string_view(reinterpret_cast<const char *>(data), size));
    frontEnd().serveConnection(channel);
    currentWorld = nullptr;
    if (!channel.output().empty() && !channel.output().starts_with("HTTP/1.1 ")) std::abort();
    world.progress();
    world.progress();
    return 0;
}
