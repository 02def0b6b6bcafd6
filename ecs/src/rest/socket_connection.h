#pragma once
// One accepted connection on the server's I/O thread: an HttpConnection fed from its
// socket, with one deadline at a time, which the server checks (socket_server.h).
// Idle between requests: the keep-alive timeout, then it closes. Receiving a request:
// the request deadline from its first byte, then 408. Waiting for the world: the
// request timeout, then 503. Writing: the write timeout, then it closes. After its
// last reply it reads and drops what the client still sends for a moment, so that
// the close does not reset the connection before the client has read that reply.

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <memory>

#include "http_connection.h"
#include "request_queue.h"

namespace ecs::rest {

class SocketServer;

class SocketConnection : public std::enable_shared_from_this<SocketConnection> {
public:
    using Clock = std::chrono::steady_clock;

    SocketConnection(SocketServer &server, boost::asio::ip::tcp::socket socket, Ticket ticket);

    void start();
    // The reply to the request this connection has waiting (the world's, or a 503).
    void answer(HttpReply reply);
    // The server stops: a reply being written is finished, everything else ends now.
    void stop();

    Clock::time_point deadline() const { return deadline_; }
    // Called by the server once the deadline has passed.
    void onDeadline();

private:
    enum class Phase { Reading, Waiting, Writing, Lingering, Closed };

    void proceed();
    void awaitInput();
    void onReadable();
    void write();
    void linger();
    void drain();
    void waitReadable(void (SocketConnection::*then)());
    void stopWaitingReadable();
    void close();

    SocketServer &server_;
    boost::asio::ip::tcp::socket socket_;
    HttpConnection http_;
    Ticket ticket_;
    Phase phase_ = Phase::Reading;
    // Completions of waits that were called off since carry an older token.
    std::uint32_t readToken_ = 0;
    bool awaitingReadable_ = false;
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::time_point idleSince_{};
    Clock::time_point requestSince_{};
    bool timingRequest_ = false;
    std::size_t drained_ = 0;
};

} // namespace ecs::rest
