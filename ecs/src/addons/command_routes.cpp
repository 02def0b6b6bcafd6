// /commands/capture and /commands/frame/<n>: the Commands page's recordings.
#include <charconv>

#include "json_writer.h"
#include "rest_addon.h"
#include "route_support.h"

namespace ecs::rest {

// While a recording runs this returns its existing frame rather than starting anew.
HttpReply getCommandCapture(ecs_world_t *world, const HttpRequest &) {
    const std::int64_t frame = RestAddon::of(world).commands().start();
    JsonWriter json;
    json.beginObject().key("frame").number(frame).endObject();
    return jsonReply(json.take());
}

// The frame must be the whole text as a base-10 integer; empty text, trailing characters or
// overflow give the same 404 as a frame with no capture.
HttpReply getCommandFrame(ecs_world_t *world, const HttpRequest &request, std::string_view frame) {
    std::int64_t number = 0;
    const char *end = frame.data() + frame.size();
    const auto parsed = std::from_chars(frame.data(), end, number);
    std::optional<std::string> capture;
    if (!frame.empty() && parsed.ec == std::errc() && parsed.ptr == end) {
        capture = RestAddon::of(world).commands().json(number);
    }
    if (!capture) return failure(request, 404, "no capture for frame " + std::string(frame));
    return jsonReply(std::move(*capture));
}

} // namespace ecs::rest
