#pragma once
// Which web pages may use the server from a browser. The server changes the running
// world without any login, so only the explorer's site and pages served from this
// machine get CORS access; any other page's changes are refused outright.

#include <string_view>

namespace ecs::rest {

// True for "https://www.flecs.dev" and for "http://localhost" and "http://127.0.0.1"
// with or without a port, exactly as a browser serialises an origin.
bool isAllowedOrigin(std::string_view origin);

} // namespace ecs::rest
