#pragma once
// The REST interface's routes on a world:
//
//   GET|PUT|DELETE /entity/<path>      GET|PUT|DELETE /component/<path>?component=<id>
//   PUT /toggle/<path>?enable=<bool>   GET /query?expr=<expr> | ?name=<path>
//   GET /world                         GET /stats/<any>: unsupported
//   GET /commands/capture              GET /commands/frame/<n>
//
// anything else is 404 "Resource not found". Entity paths use '/' and are already
// percent-decoded; "#<index>" names an entity without a name.

#include <flecs.h>

#include "rest/http_message.h"

namespace ecs::rest {

// Answers one request. Runs on the thread that owns the world, outside any system,
// with the world taking changes at once.
HttpReply handleRequest(ecs_world_t *world, const HttpRequest &request);

} // namespace ecs::rest
