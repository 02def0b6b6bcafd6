#pragma once
// A small HTTP client for the transport tests: raw bytes over a socket, so that
// malformed and oversized requests can be sent exactly, and the reply read back
// byte for byte together with whether the server closed the connection.

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <string>

#include "free_port.h"
#include "rest/rest_server.h"

namespace rest_test {

using ecs_test::freePort;

struct Reply {
    int status = 0;
    std::string reason;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string raw;
    bool closed = false; // the server closed the connection after the reply

    bool has(const std::string &lowerName) const { return headers.count(lowerName) != 0; }
    std::string header(const std::string &lowerName) const;
};

// Parses the first reply in `raw` (status line, headers, Content-Length body).
Reply parseReply(const std::string &raw);

// One connection: sends `request` as given, reads one reply and then waits up to
// `closeWait` for the server to close the connection.
Reply roundTrip(std::uint16_t port, const std::string &request,
                std::chrono::milliseconds closeWait = std::chrono::milliseconds(1000));

// Connects and sends everything, then reads until the server closes (or `limit`
// passes): for several pipelined requests.
std::string roundTripAll(std::uint16_t port, const std::string &requests,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

// "GET <target> HTTP/1.1" with a Host header, extra header lines and the blank line.
std::string request(const std::string &method, const std::string &target, const std::string &extraHeaders = "");

// Runs `client` on another thread and pumps `server` on this one until it is done.
template <class Client> auto whilePumping(ecs::rest::RestServer &server, Client client) {
    auto result = std::async(std::launch::async, std::move(client));
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        server.pump();
    }
    return result.get();
}

} // namespace rest_test
