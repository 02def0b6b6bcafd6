/*
 * Drives one accepted socket on the I/O thread through reading, waiting for the world, writing and
 * lingering, with HttpConnection deciding each next step. proceed() is the hub: pending output is
 * written first, otherwise it waits for input, queues a complete request or ends the connection.
 * Pending waits and writes hold a shared pointer, so the connection outlives its removal from the
 * server's map. The server calls onDeadline() once deadline_ passes and answer() with the world's
 * reply.
 */
#include "socket_connection.h"

#include <boost/asio/write.hpp>

#include "reply_writer.h"
#include "socket_server.h"

namespace ecs::rest {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;

// How long and how much a closing connection keeps reading what the client still
// sends after the last reply.
constexpr std::chrono::milliseconds kLingerTime{200};
constexpr std::size_t kLingerBytes = 1 << 20;

} // namespace

SocketConnection::SocketConnection(SocketServer &server, asio::ip::tcp::socket socket, Ticket ticket)
    : server_(server), socket_(std::move(socket)), http_(server.limits()), ticket_(ticket) {}

void SocketConnection::start() {
    error_code ignored;
    // Reads are tried only once the socket is readable, and must not block the thread.
    socket_.non_blocking(true, ignored);
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    idleSince_ = Clock::now();
    proceed();
}

void SocketConnection::proceed() {
    if (phase_ == Phase::Closed) return;
    const HttpConnection::Next next = http_.advance();
    // Output always goes before the next step; the write's completion calls proceed() again.
    if (!http_.output().empty()) return write();
    switch (next) {
    case HttpConnection::Next::NeedInput:
        if (server_.stopping()) return close();
        return awaitInput();
    case HttpConnection::Next::Dispatch:
        phase_ = Phase::Waiting;
        // Cleared so that the next request's deadline starts at its own first byte.
        timingRequest_ = false;
        // When the queue refuses the request, it is answered with the 503 at once.
        if (!server_.queue().push(ticket_, http_.takeRequest())) {
            http_.reply(worldNotRunning());
            return proceed();
        }
        deadline_ = Clock::now() + server_.requestTimeout();
        return;
    case HttpConnection::Next::Busy: return;
    case HttpConnection::Next::Close: return server_.stopping() ? close() : linger();
    }
}

void SocketConnection::answer(HttpReply reply) {
    if (phase_ != Phase::Waiting) return;
    http_.reply(std::move(reply));
    proceed();
}

void SocketConnection::stop() {
    if (phase_ != Phase::Writing) close();
}

void SocketConnection::awaitInput() {
    phase_ = Phase::Reading;
    // The request deadline runs from the first wait that found a request unfinished, and later
    // reads do not push it back: with a 10 s deadline and bytes at 0 s and 8 s it still ends at 10
    // s.
    if (http_.midRequest()) {
        if (!timingRequest_) requestSince_ = Clock::now();
        timingRequest_ = true;
        deadline_ = requestSince_ + server_.limits().requestDeadline;
    } else {
        deadline_ = idleSince_ + server_.limits().keepAliveTimeout;
    }
    if (!awaitingReadable_) waitReadable(&SocketConnection::onReadable);
}

void SocketConnection::waitReadable(void (SocketConnection::*then)()) {
    awaitingReadable_ = true;
    socket_.async_wait(asio::socket_base::wait_read,
                       [self = shared_from_this(), token = ++readToken_, then](const error_code &error) {
                           // A stale token means stopWaitingReadable() called this wait off; the
                           // cancel completes it with an error that must not close the connection.
                           if (token != self->readToken_ || self->phase_ == Phase::Closed) return;
                           self->awaitingReadable_ = false;
                           if (error) return self->close();
                           ((*self).*then)();
                       });
}

void SocketConnection::stopWaitingReadable() {
    if (!awaitingReadable_) return;
    awaitingReadable_ = false;
    ++readToken_;
    error_code ignored;
    socket_.cancel(ignored);
}

void SocketConnection::onReadable() {
    const std::span<char> buffer = server_.readBuffer();
    error_code error;
    const std::size_t count = socket_.read_some(asio::buffer(buffer.data(), buffer.size()), error);
    // Spurious readiness: wait again with the same deadline.
    if (error == asio::error::would_block || error == asio::error::try_again) return awaitInput();
    if (error == asio::error::eof) {
        http_.receiveEnd();
    } else if (error) {
        return close();
    } else {
        // The buffer is shared by all connections, so receive() must copy what it keeps.
        http_.receive(std::string_view(buffer.data(), count));
    }
    proceed();
}

void SocketConnection::write() {
    stopWaitingReadable();
    phase_ = Phase::Writing;
    deadline_ = Clock::now() + server_.limits().writeTimeout;
    asio::async_write(socket_, asio::buffer(http_.output()),
                      [self = shared_from_this()](const error_code &error, std::size_t) {
                          if (self->phase_ == Phase::Closed) return;
                          if (error) return self->close();
                          // Output is cleared only after the whole reply has gone out, and the
                          // keep-alive timeout counts from here.
                          self->http_.output().clear();
                          self->idleSince_ = Clock::now();
                          self->proceed();
                      });
}

void SocketConnection::linger() {
    phase_ = Phase::Lingering;
    error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    deadline_ = Clock::now() + kLingerTime;
    waitReadable(&SocketConnection::drain);
}

void SocketConnection::drain() {
    const std::span<char> buffer = server_.readBuffer();
    error_code error;
    const std::size_t count = socket_.read_some(asio::buffer(buffer.data(), buffer.size()), error);
    if (error == asio::error::would_block || error == asio::error::try_again)
        return waitReadable(&SocketConnection::drain);
    drained_ += count;
    // End of input, an error or 1 MiB drained closes the connection; otherwise the linger deadline
    // does.
    if (error || drained_ >= kLingerBytes) return close();
    waitReadable(&SocketConnection::drain);
}

void SocketConnection::onDeadline() {
    // Reset so that the server's check does not fire again until a new deadline is set.
    deadline_ = Clock::time_point::max();
    switch (phase_) {
    case Phase::Reading:
        stopWaitingReadable();
        http_.expire();
        return proceed();
    case Phase::Waiting:
        // A request the world has taken is answered by it; one still queued never will be.
        if (server_.queue().withdraw(ticket_)) {
            http_.reply(worldNotRunning());
            proceed();
        }
        return;
    default: return close();
    }
}

void SocketConnection::close() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    error_code ignored;
    socket_.close(ignored);
    server_.forget(ticket_);
}

} // namespace ecs::rest
