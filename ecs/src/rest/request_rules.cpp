/*
 * Decides whether the transport answers a request itself. The checks run in a fixed order: the
 * query-parameter count first, then OPTIONS, then unknown methods, then PUT or DELETE from a
 * foreign origin. Anything that passes them all goes to the world.
 */
#include "request_rules.h"

#include <string>

#include "cors.h"
#include "reply_writer.h"

namespace ecs::rest {
namespace {

constexpr std::string_view kAllowedMethods = "GET, PUT, DELETE, OPTIONS";

// Clearing the content type makes replyText leave out Content-Type. The preflight carries the CORS
// grants only when the origin is not foreign, and browsers may cache it for 600 seconds.
HttpReply preflight(bool withCorsHeaders) {
    HttpReply reply;
    reply.contentType.clear();
    if (withCorsHeaders) {
        reply.headers = {{"Access-Control-Allow-Private-Network", "true"},
                         {"Access-Control-Allow-Methods", std::string(kAllowedMethods)},
                         {"Access-Control-Max-Age", "600"}};
    }
    return reply;
}

} // namespace

std::string_view allowedOrigin(const HttpRequest &request) {
    const std::string *origin = request.header("Origin");
    // A repeated Origin header counts as no allowed origin. The view returned points into
    // `request` and lives only as long as it does.
    if (origin == nullptr || request.headerCount("Origin") != 1 || !isAllowedOrigin(*origin)) return {};
    return *origin;
}

std::optional<HttpReply> transportAnswer(const HttpRequest &request, const TransportLimits &limits) {
    // A request with no Origin is not foreign; one with an Origin that is duplicated or not
    // allowed is.
    const bool foreignOrigin = request.header("Origin") != nullptr && allowedOrigin(request).empty();
    const bool changesWorld = request.method == "PUT" || request.method == "DELETE";
    // Checked before anything else, so even an OPTIONS request with too many parameters gets a 400
    // and the connection is closed.
    if (request.params.size() > limits.maxQueryParameters) {
        return transportReply(400, "too many query parameters", true);
    }
    if (request.method == "OPTIONS") return preflight(!foreignOrigin);
    if (request.method != "GET" && !changesWorld) {
        HttpReply reply = transportReply(405, "method not allowed", true);
        reply.headers.emplace_back("Allow", std::string(kAllowedMethods));
        return reply;
    }
    // A foreign GET still reaches the world; only PUT and DELETE are refused, and the connection
    // stays open.
    if (foreignOrigin && changesWorld) return transportReply(403, "origin not allowed", false);
    return std::nullopt;
}

} // namespace ecs::rest
