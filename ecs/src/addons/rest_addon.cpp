/*
 * Manages the world's REST servers: start creates a server and adds it to the live list, release
 * takes one out of it, and frame pumps every live server once per frame. While frame is pumping, a
 * released server is parked in released_ and destroyed after the loop, so a handler never frees
 * the server it runs in. Outside a pump, a released server is destroyed when release returns.
 */
#include "rest_addon.h"

#include <algorithm>

#include "rest_routes.h"

namespace ecs::rest {
namespace {

const std::string &effectiveAddress(const std::string &address) {
    static const std::string loopback = "127.0.0.1";
    return address.empty() ? loopback : address;
}

} // namespace

RestServer *RestAddon::start(std::uint16_t port, const std::string &address) {
    if (shutDown_) return nullptr;
    RestServerOptions options;
    options.port = port;
    options.address = address;
    ecs_world_t *world = world_;
    auto server = std::make_unique<RestServer>(
        [world](const HttpRequest &request) { return handleRequest(world, request); }, options);
    if (!server->start()) return nullptr;
    return live_.emplace_back(std::move(server)).get();
}

bool RestAddon::listensOn(const RestServer &server, std::uint16_t port, const std::string &address) {
    // Port 0 is compared as kDefaultPort, and an empty address as loopback.
    const std::uint16_t wanted = port == 0 ? kDefaultPort : port;
    return server.running() && server.port() == wanted && server.address() == effectiveAddress(address);
}

void RestAddon::release(void *server) {
    const auto found = std::ranges::find_if(live_, [&](const auto &live) { return live.get() == server; });
    if (found == live_.end()) return;
    std::unique_ptr<RestServer> released = std::move(*found);
    live_.erase(found);
    if (pumping_) released_.push_back(std::move(released));
}

void RestAddon::frame() {
    commands_.frameEnded();
    if (live_.empty() && released_.empty()) return;
    pumping_ = true;
    // A request may start or release servers: index the list afresh on every step.
    for (std::size_t i = 0; i < live_.size(); ++i) live_[i]->pump();
    pumping_ = false;
    released_.clear();
}

void RestAddon::shutdown() {
    shutDown_ = true;
    commands_.stop();
    for (const auto &server : live_) server->stop();
    released_.clear();
}

} // namespace ecs::rest
