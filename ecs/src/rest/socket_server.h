#pragma once
// The REST server's sockets. One I/O thread waits on all of them at once, so a
// connection that is idle or still sending its request costs a little memory and no
// thread. Complete requests go into the RequestQueue for the world; its answers come
// back through deliver().
//
// Each connection has one deadline at a time. Rather than a timer per connection,
// reset on every step of every request, one check runs a few times a second while
// any connection is open: a deadline passes at most that much late.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "request_queue.h"
#include "transport_limits.h"

namespace ecs::rest {

class SocketConnection;

class SocketServer {
public:
    SocketServer(const TransportLimits &limits, std::chrono::milliseconds requestTimeout, RequestQueue &queue);
    ~SocketServer();
    SocketServer(const SocketServer &) = delete;
    SocketServer &operator=(const SocketServer &) = delete;

    // Binds and listens; on failure says why in `error`.
    bool listen(const std::string &address, std::uint16_t port, std::string &error);
    // Starts the I/O thread.
    void start();
    // From any thread: the world's replies to requests it took from the queue.
    void deliver(std::vector<Answer> answers);
    // Answers `unanswered` with 503, stops listening, lets replies being written finish
    // (each within the write timeout), closes every connection and joins the I/O
    // thread.
    void stop(std::vector<Ticket> unanswered);

    // For the connections, on the I/O thread.
    const TransportLimits &limits() const { return limits_; }
    std::chrono::milliseconds requestTimeout() const { return requestTimeout_; }
    RequestQueue &queue() { return queue_; }
    bool stopping() const { return stopping_; }
    // Where connections read into; what a connection keeps it copies out.
    std::span<char> readBuffer() { return readBuffer_; }
    void forget(Ticket connection);

private:
    void accept();
    void checkDeadlines();
    std::shared_ptr<SocketConnection> find(Ticket connection) const;

    const TransportLimits &limits_;
    std::chrono::milliseconds requestTimeout_;
    RequestQueue &queue_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer acceptPause_;
    boost::asio::steady_timer deadlineCheck_;
    bool checkingDeadlines_ = false;
    std::unordered_map<Ticket, std::shared_ptr<SocketConnection>> connections_;
    std::vector<std::shared_ptr<SocketConnection>> due_; // checkDeadlines()'s, kept for its capacity
    Ticket nextTicket_ = 1;
    bool stopping_ = false;
    std::thread thread_;
    std::array<char, 16 * 1024> readBuffer_;
};

} // namespace ecs::rest
