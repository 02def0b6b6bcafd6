/*
 * Routes each HTTP request by path and method to its handler, and provides the helpers other
 * routes share for parameters and error replies. Paths with a resource part (/entity, /component,
 * /toggle, /commands/frame) are matched by prefix and pass on the rest of the path; the other
 * paths must match exactly. Any unknown path or method gets a 404 with no body.
 */
#include "rest_routes.h"

#include <limits>

#include "route_support.h"

namespace ecs::rest {
namespace {

// The rest of `path` after `prefix` ("/entity" matches "/entity" and "/entity/...").
std::optional<std::string_view> after(std::string_view path, std::string_view prefix) {
    // "/entityx" passes starts_with but fails the slash check, so only the prefix itself or the
    // prefix followed by "/" matches. For example, "/entity/a/b" yields "a/b".
    if (!path.starts_with(prefix)) return std::nullopt;
    path.remove_prefix(prefix.size());
    if (path.empty()) return path;
    if (path.front() != '/') return std::nullopt;
    path.remove_prefix(1);
    return path;
}

HttpReply notFound() {
    HttpReply reply = emptyReply();
    reply.status = 404;
    reply.reason = "Resource not found";
    return reply;
}

} // namespace

bool option(const HttpRequest &request, std::string_view name, bool fallback) {
    const std::string *value = request.param(name);
    // Any value other than exactly "true" (such as "1", "TRUE" or an empty value) reads as false.
    return value == nullptr ? fallback : *value == "true";
}

std::optional<std::uint64_t> numberOption(const HttpRequest &request, std::string_view name, std::uint64_t fallback) {
    const std::string *value = request.param(name);
    if (value == nullptr) return fallback;
    // At most 18 digits keeps the result below 10^18, so the accumulation cannot overflow uint64.
    // Empty text, signs and longer numbers are rejected.
    if (value->empty() || value->size() > 18) return std::nullopt;
    std::uint64_t number = 0;
    for (char c : *value) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
}

// With try=true the error body is sent with status 200, so the caller can read it without an HTTP
// failure. Otherwise a 400 also closes the connection.
HttpReply failure(const HttpRequest &request, int status, std::string_view message) {
    HttpReply reply = errorReply(status, message);
    if (option(request, "try", false)) {
        reply.status = 200;
    } else if (status == 400) {
        reply.closeConnection = true;
    }
    return reply;
}

HttpReply missingParameter(const HttpRequest &request, std::string_view name) {
    return failure(request, 400, "Missing parameter '" + std::string(name) + "'");
}

HttpReply emptyReply() { return HttpReply{}; }

HttpReply jsonReply(std::string body) {
    HttpReply reply;
    reply.body = std::move(body);
    return reply;
}

HttpReply handleRequest(ecs_world_t *world, const HttpRequest &request) {
    const std::string_view path = request.path;
    const std::string &method = request.method;
    if (const auto entity = after(path, "/entity")) {
        if (method == "GET") return getEntity(world, request, *entity);
        if (method == "PUT") return putEntity(world, request, *entity);
        if (method == "DELETE") return deleteEntity(world, request, *entity);
    } else if (const auto component = after(path, "/component")) {
        if (method == "GET") return getComponent(world, request, *component);
        if (method == "PUT") return putComponent(world, request, *component);
        if (method == "DELETE") return deleteComponent(world, request, *component);
    } else if (const auto toggled = after(path, "/toggle")) {
        if (method == "PUT") return putToggle(world, request, *toggled);
    } else if (path == "/query") {
        if (method == "GET") return getQuery(world, request);
    } else if (path == "/world") {
        if (method == "GET") return getWorld(world, request);
    } else if (path == "/commands/capture") {
        if (method == "GET") return getCommandCapture(world, request);
    } else if (const auto frame = after(path, "/commands/frame")) {
        // A bare /commands/frame falls through to 404; a frame part is required.
        if (method == "GET" && !frame->empty()) return getCommandFrame(world, request, *frame);
    } else if (after(path, "/stats") && method == "GET") {
        // Every GET under /stats is answered as an unsupported category.
        return errorReply(404, "bad request (unsupported category)");
    }
    return notFound();
}

} // namespace ecs::rest
