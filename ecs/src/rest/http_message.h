#pragma once
// The plain request and reply values that cross between the server's I/O thread and
// the thread that owns the world. They hold no references into the connection they
// came from, so a request can wait in a queue and a reply can be built anywhere.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ecs::rest {

using NameValue = std::pair<std::string, std::string>;

struct HttpRequest {
    std::string method;             // "GET", "PUT" or "DELETE"
    std::string path;               // percent-decoded ('+' stays '+'), without the query
    std::vector<NameValue> params;  // percent-decoded ('+' is a space), sorted by name
    std::vector<NameValue> headers; // as received; look them up with header()

    // The first value of a query parameter, or null when it is absent.
    const std::string *param(std::string_view name) const;
    // True only when the parameter is exactly "true".
    bool flag(std::string_view name) const;
    // The first header of that name (compared case-insensitively), or null.
    const std::string *header(std::string_view name) const;
    // How many headers of that name there are.
    std::size_t headerCount(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::string body;
    // Sent as Content-Type unless empty.
    std::string contentType = "application/json";
    // Sent after the transport's own headers.
    std::vector<NameValue> headers;
    // The status line's reason phrase; empty means "OK", whatever the status, as the
    // REST clients this server talks to are used to.
    std::string reason;
    // End the connection after this reply: the request was bad input, and nothing a
    // client sends after it on the same connection is worth reading.
    bool closeConnection = false;
};

// A reply with status `status` and the body {"error":"<message>"}.
HttpReply errorReply(int status, std::string_view message);

} // namespace ecs::rest
