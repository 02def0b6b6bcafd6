#pragma once
// What the route handlers share: reading options, and error replies.

#include <flecs.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rest/http_message.h"

namespace ecs::rest {

// An option that is on only when given exactly as "true"; `fallback` when absent.
bool option(const HttpRequest &request, std::string_view name, bool fallback);

// A non-negative decimal number option: `fallback` when absent, nothing when it is
// not a number.
std::optional<std::uint64_t> numberOption(const HttpRequest &request, std::string_view name, std::uint64_t fallback);

// {"error":"<message>"} with `status`, or with 200 when the client asked for errors
// in the body (try=true). A 400 means bad input, so its connection is closed.
HttpReply failure(const HttpRequest &request, int status, std::string_view message);

// 400 "Missing parameter '<name>'".
HttpReply missingParameter(const HttpRequest &request, std::string_view name);

HttpReply emptyReply();
HttpReply jsonReply(std::string body);

// Routes, each given the request and the entity path after its prefix.
HttpReply getEntity(ecs_world_t *world, const HttpRequest &request, std::string_view path);
HttpReply putEntity(ecs_world_t *world, const HttpRequest &request, std::string_view path);
HttpReply deleteEntity(ecs_world_t *world, const HttpRequest &request, std::string_view path);
HttpReply getComponent(ecs_world_t *world, const HttpRequest &request, std::string_view path);
HttpReply putComponent(ecs_world_t *world, const HttpRequest &request, std::string_view path);
HttpReply deleteComponent(ecs_world_t *world, const HttpRequest &request, std::string_view path);
HttpReply putToggle(ecs_world_t *world, const HttpRequest &request, std::string_view path);
HttpReply getQuery(ecs_world_t *world, const HttpRequest &request);
HttpReply getWorld(ecs_world_t *world, const HttpRequest &request);
HttpReply getCommandCapture(ecs_world_t *world, const HttpRequest &request);
HttpReply getCommandFrame(ecs_world_t *world, const HttpRequest &request, std::string_view frame);

} // namespace ecs::rest
