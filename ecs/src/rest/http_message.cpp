/*
 * Holds the lookup helpers for requests and the error reply builder. Parameters match names
 * exactly and headers case-insensitively. Both use a linear scan that returns the first match in
 * stored order.
 */
#include "http_message.h"

#include <algorithm>
#include <cctype>

#include "json_text.h"

namespace ecs::rest {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // With a predicate, ranges::equal also requires equal lengths: "Host" matches "host", but a
    // prefix never matches. Bytes pass through unsigned char because tolower on a negative char is
    // undefined.
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

const std::string *HttpRequest::param(std::string_view name) const {
    for (const auto &[key, value] : params) {
        if (key == name) return &value;
    }
    return nullptr;
}

bool HttpRequest::flag(std::string_view name) const {
    const std::string *value = param(name);
    return value != nullptr && *value == "true";
}

const std::string *HttpRequest::header(std::string_view name) const {
    for (const auto &[key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return &value;
    }
    return nullptr;
}

std::size_t HttpRequest::headerCount(std::string_view name) const {
    return static_cast<std::size_t>(std::ranges::count_if(
        headers, [&](const NameValue &header) { return equalsIgnoringCase(header.first, name); }));
}

// Only status and body are set; the content type keeps its application/json default.
HttpReply errorReply(int status, std::string_view message) {
    HttpReply reply;
    reply.status = status;
    reply.body = errorJson(message);
    return reply;
}

} // namespace ecs::rest
