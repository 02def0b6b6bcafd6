/*
 * Turns replies into the bytes sent on the wire. transportReply builds the transport's own error
 * replies from errorReply, adding the status's reason phrase and whether the connection should
 * end. replyText adds the standard headers to the handler's headers, sorts them all by name and
 * writes the status line, the headers and the body.
 */
#include "reply_writer.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "json_text.h"

namespace ecs::rest {
namespace {

// Any status not listed here, 2xx or otherwise, falls back to "OK".
std::string_view reasonPhrase(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "OK";
    }
}

// Compares names byte by byte after lowering case, so "allow" sorts before "Cache-Control". Each
// char goes through unsigned char because tolower is undefined for negative values.
bool lessIgnoringCase(const NameValue *a, const NameValue *b) {
    return std::ranges::lexicographical_compare(
        a->first, b->first, [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

void appendHeader(std::string &out, std::string_view name, std::string_view value) {
    out.append(name);
    out += ": ";
    out.append(value);
    out += "\r\n";
}

} // namespace

HttpReply transportReply(int status, std::string_view message, bool endConnection) {
    HttpReply reply = errorReply(status, message);
    reply.reason = reasonPhrase(status);
    reply.closeConnection = endConnection;
    return reply;
}

HttpReply worldNotRunning() { return transportReply(503, "world is not running", false); }

std::string replyText(const HttpReply &reply, std::string_view allowOrigin, std::string_view keepAlive) {
    std::vector<NameValue> own;
    own.reserve(5);
    own.emplace_back("Cache-Control", "no-store");
    own.emplace_back("Content-Length", std::to_string(reply.body.size()));
    if (!reply.contentType.empty()) own.emplace_back("Content-Type", reply.contentType);
    if (!allowOrigin.empty()) own.emplace_back("Access-Control-Allow-Origin", allowOrigin);
    if (keepAlive.empty()) {
        own.emplace_back("Connection", "close");
    } else {
        own.emplace_back("Keep-Alive", keepAlive);
    }
    // Sorts pointers so that neither header list is copied. All pushes to `own` are done before
    // its addresses are taken, so none of them can dangle. The stable sort keeps same-named
    // headers in order, the transport's own before the handler's, and keeps duplicates.
    std::vector<const NameValue *> headers;
    headers.reserve(own.size() + reply.headers.size());
    for (const NameValue &header : own) headers.push_back(&header);
    for (const NameValue &header : reply.headers) headers.push_back(&header);
    std::ranges::stable_sort(headers, lessIgnoringCase);

    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + ' ';
    // Only printable text may go into the status line.
    const std::size_t reasonStart = out.size();
    // Drops control bytes and DEL but keeps bytes from 0x80 up.
    for (const char c : reply.reason) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    }
    // A reason that was empty, or only control bytes such as "\r\n", still yields "OK".
    if (out.size() == reasonStart) out += "OK";
    out += "\r\n";
    for (const NameValue *header : headers) appendHeader(out, header->first, header->second);
    out += "\r\n";
    out += reply.body;
    return out;
}

} // namespace ecs::rest
