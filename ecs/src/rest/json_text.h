#pragma once
// JSON text helpers for the REST replies. Every string the server echoes (entity
// names, paths, error texts, query expressions) goes through these, so a reply is
// always valid JSON and valid UTF-8 whatever bytes a client sent.

#include <string>
#include <string_view>

namespace ecs::rest {

// Appends `text` as a quoted JSON string. Quotes, backslashes and control characters
// are escaped; bytes that are not well-formed UTF-8 become U+FFFD, since a URL can
// percent-decode to any byte sequence and strict JSON parsers reject invalid UTF-8.
void appendJsonString(std::string &out, std::string_view text);

// `text` as a quoted JSON string.
std::string jsonString(std::string_view text);

// {"error":"<message>"}
std::string errorJson(std::string_view message);

} // namespace ecs::rest
