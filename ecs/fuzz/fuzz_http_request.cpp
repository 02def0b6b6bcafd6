// Any bytes as what a client sends on one connection, through the same code the
// server runs on a socket: the HTTP library's request parser, the head limit, the
// protocol rules and the hand-off. The handler echoes the decoded request as JSON,
// which must always be valid, and every reply must start with a status line.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "rest/http_front_end.h"
#include "rest/json_text.h"
#include "rest/memory_channel.h"

namespace {

using namespace ecs::rest;

HttpReply echo(HttpRequest &&request) {
    std::string body = "{\"path\":" + jsonString(request.path) + ",\"params\":{";
    for (std::size_t i = 0; i < request.params.size(); ++i) {
        if (i > 0) body += ',';
        body += jsonString(request.params[i].first) + ":" + jsonString(request.params[i].second);
    }
    body += "}}";
    if (!nlohmann::json::accept(body)) std::abort();
    HttpReply reply;
    reply.body = std::move(body);
    if (request.path == "/reason") reply.reason = request.params.empty() ? "" : request.params[0].second;
    return reply;
}

HttpFrontEnd &frontEnd() {
    // Small limits, so that inputs of a few KiB reach every limit.
    static HttpFrontEnd server(
        echo, TransportLimits{.maxHeadBytes = 2048, .maxQueryParameters = 8, .keepAliveMaxRequests = 16});
    return server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    MemoryChannel channel(std::string_view(reinterpret_cast<const char *>(data), size));
    frontEnd().serveConnection(channel);
    const std::string &output = channel.output();
    if (!output.empty() && !output.starts_with("HTTP/1.1 ")) std::abort();
    return 0;
}
