#pragma once
// What the transport answers itself, before a request reaches the world: preflights,
// changes from foreign pages, methods the routes do not take, and too many query
// parameters.

#include <optional>
#include <string_view>

#include "http_message.h"
#include "transport_limits.h"

namespace ecs::rest {

// The request's Origin when it is exactly one allowed origin (cors.h), to be echoed in
// Access-Control-Allow-Origin; else empty.
std::string_view allowedOrigin(const HttpRequest &request);

// The transport's own reply to `request`, or nothing when it goes to the world.
std::optional<HttpReply> transportAnswer(const HttpRequest &request, const TransportLimits &limits);

} // namespace ecs::rest
