// Any bytes as what a client sends on one connection, through the HttpConnection the
// server runs on its sockets: the head framing and limit, the HTTP parser, the body,
// the protocol rules and the hand-off. However the bytes are cut into chunks (all
// at once, one at a time, or in chunks of a size the input picks) the replies are the
// same, and they are a sequence of well-formed HTTP/1.1 replies, nothing after one
// that closes. Then the same bytes once more with the world answering some requests
// with 503 and the request deadline passing where the input says: still only
// well-formed replies, a 408 only for a request cut short, and nothing after it.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "rest/http_connection.h"
#include "rest/http_front_end.h"
#include "rest/json_text.h"
#include "rest/memory_channel.h"
#include "rest/reply_writer.h"

namespace {

using namespace ecs::rest;

// Small limits, so that inputs of a few KiB reach every limit.
const TransportLimits kLimits{
    .maxHeadBytes = 2048, .maxBodyBytes = 1024, .maxQueryParameters = 8, .keepAliveMaxRequests = 16};

void require(bool condition) {
    if (!condition) std::abort();
}

HttpReply echo(HttpRequest &&request) {
    // The transport answers every other method and too many parameters itself.
    require(request.method == "GET" || request.method == "PUT" || request.method == "DELETE");
    require(request.params.size() <= kLimits.maxQueryParameters);
    std::string body = "{\"path\":" + jsonString(request.path) + ",\"params\":{";
    for (std::size_t i = 0; i < request.params.size(); ++i) {
        if (i > 0) body += ',';
        body += jsonString(request.params[i].first) + ":" + jsonString(request.params[i].second);
    }
    body += "}}";
    require(nlohmann::json::accept(body));
    HttpReply reply;
    reply.body = std::move(body);
    if (request.path == "/reason") reply.reason = request.params.empty() ? "" : request.params[0].second;
    if (request.path == "/close") reply.closeConnection = true;
    return reply;
}

std::string served(std::string_view input, std::size_t chunkSize) {
    static HttpFrontEnd frontEnd(echo, kLimits);
    MemoryChannel channel(input, chunkSize);
    frontEnd.serveConnection(channel);
    return channel.output();
}

// Checks that `output` is a sequence of whole replies; returns the status of the last.
int checkReplies(std::string_view output) {
    int last = 0;
    bool closed = false;
    while (!output.empty()) {
        require(!closed);
        require(output.starts_with("HTTP/1.1 ") && output.size() > 13 && output[12] == ' ');
        const std::string_view code = output.substr(9, 3);
        require(code.find_first_not_of("0123456789") == std::string_view::npos);
        const std::size_t headEnd = output.find("\r\n\r\n");
        require(headEnd != std::string_view::npos);
        const std::string_view head = output.substr(0, headEnd + 2);
        output.remove_prefix(headEnd + 4);
        last = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
        if (last == 100) {
            require(head == kContinueText.substr(0, kContinueText.size() - 2));
            continue;
        }
        const std::size_t lengthAt = head.find("\r\nContent-Length: ");
        require(lengthAt != std::string_view::npos);
        const std::size_t length = std::stoul(std::string(head.substr(lengthAt + 18, 10)));
        require(output.size() >= length);
        output.remove_prefix(length);
        closed = head.find("\r\nConnection: close\r\n") != std::string_view::npos;
        require(closed != (head.find("\r\nKeep-Alive: ") != std::string_view::npos));
    }
    return last;
}

// The same conversation driven step by step: the world answers every third request
// with 503, and after chunk `expireAfter` the request deadline passes.
void servedWithDeadline(std::string_view input, std::size_t chunkSize, std::size_t expireAfter) {
    HttpConnection connection(kLimits);
    std::string output;
    std::size_t chunks = 0;
    std::size_t requests = 0;
    bool expired = false;
    bool midRequestAtExpiry = false;
    for (;;) {
        const HttpConnection::Next next = connection.advance();
        output += connection.output();
        connection.output().clear();
        if (next == HttpConnection::Next::Dispatch) {
            HttpRequest request = connection.takeRequest();
            require(connection.advance() == HttpConnection::Next::Busy);
            connection.reply(++requests % 3 == 0 ? worldNotRunning() : echo(std::move(request)));
            continue;
        }
        if (next == HttpConnection::Next::Close) break;
        require(next == HttpConnection::Next::NeedInput);
        if (chunks == expireAfter) {
            expired = true;
            midRequestAtExpiry = connection.midRequest();
            connection.expire();
            continue;
        }
        const std::string_view chunk = input.substr(0, chunkSize);
        input.remove_prefix(chunk.size());
        ++chunks;
        if (chunk.empty()) {
            connection.receiveEnd();
        } else {
            connection.receive(chunk);
        }
    }
    require(connection.advance() == HttpConnection::Next::Close);
    const int last = checkReplies(output);
    if (expired) require((last == 408) == midRequestAtExpiry);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::string whole = served(input, size);
    checkReplies(whole);
    require(served(input, 1) == whole);
    const std::size_t chunkSize = size == 0 ? 1 : 1 + data[0] % 64;
    require(served(input, chunkSize) == whole);
    servedWithDeadline(input, chunkSize, size == 0 ? 0 : data[size - 1] % (size / chunkSize + 2));
    return 0;
}
