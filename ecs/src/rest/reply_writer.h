#pragma once
// Replies as they go on the wire, and the replies the transport gives of its own.

#include <string>
#include <string_view>

#include "http_message.h"

namespace ecs::rest {

// A reply of the transport's own: {"error":"<message>"} with the status's standard
// reason phrase; `endConnection` for bad input, after which nothing on the connection
// is worth reading.
HttpReply transportReply(int status, std::string_view message, bool endConnection);

// 503 {"error":"world is not running"}.
HttpReply worldNotRunning();

// The status line, the headers sorted by name (the handler's among them) and the body.
// Every reply carries Cache-Control: no-store and Content-Length, Content-Type unless
// the reply has none, Access-Control-Allow-Origin when `allowOrigin` is not empty,
// and either "Keep-Alive: <keepAlive>" or, when `keepAlive` is empty, Connection:
// close.
std::string replyText(const HttpReply &reply, std::string_view allowOrigin, std::string_view keepAlive);

// "HTTP/1.1 100 Continue" and its empty line.
inline constexpr std::string_view kContinueText = "HTTP/1.1 100 Continue\r\n\r\n";

} // namespace ecs::rest
