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

// One client connection on 127.0.0.1, for exact bytes and for requests one after the
// other on the same connection.
class Connection {
public:
    // Throws std::runtime_error when the connection is refused.
    explicit Connection(std::uint16_t port);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Sends all of `data`, or as much as the server takes before it closes.
    void send(const std::string &data) const;
    // The next whole reply (100 Continue skipped) within `timeout`; status 0 when none
    // came, `closed` when the server closed the connection before or right after it.
    Reply read(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    Reply exchange(const std::string &request) {
        send(request);
        return read();
    }
    // Whether the server closes the connection within `timeout` (what it still sends
    // before is dropped).
    bool closesWithin(std::chrono::milliseconds timeout);
    // Everything until the server closes, or until nothing arrives for `quiet`.
    std::string readAll(std::chrono::milliseconds quiet);

private:
    // Appends what arrives within `timeout` to `out`: 1 bytes read, 0 closed, -1 timeout.
    int readSome(std::string &out, std::chrono::milliseconds timeout) const;

    int fd_;
    std::string pending_; // received, not yet part of a reply read
    bool closed_ = false;
};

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
