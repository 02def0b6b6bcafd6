#include "socket_server.h"

#include <sys/resource.h>

#include <boost/asio/post.hpp>

#include <algorithm>

#include "reply_writer.h"
#include "socket_connection.h"

namespace ecs::rest {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

// How long accepting pauses when it fails, typically for want of a file descriptor;
// the connection waits in the backlog meanwhile.
constexpr std::chrono::milliseconds kAcceptPause{50};
// How often connections' deadlines are checked while any is open.
constexpr std::chrono::milliseconds kDeadlineCheck{50};

// Each connection takes a descriptor, on top of those the rest of the process uses:
// raise the process's soft limit so that they fit, as far as the hard limit allows.
void makeRoomForDescriptors(std::size_t connections) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = static_cast<rlim_t>(connections) + 1024;
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

SocketServer::SocketServer(const TransportLimits &limits, std::chrono::milliseconds requestTimeout, RequestQueue &queue)
    : limits_(limits), requestTimeout_(requestTimeout), queue_(queue), io_(1), acceptor_(io_), acceptPause_(io_), deadlineCheck_(io_) {}

SocketServer::~SocketServer() {
    if (thread_.joinable()) stop({});
}

bool SocketServer::listen(const std::string &address, std::uint16_t port, std::string &error) {
    error_code ec;
    tcp::resolver resolver(io_);
    const tcp::resolver::results_type found =
        resolver.resolve(address, std::to_string(port), tcp::resolver::numeric_service | tcp::resolver::passive, ec);
    if (ec || found.empty()) {
        error = ec ? ec.message() : "address not available";
        return false;
    }
    const tcp::endpoint endpoint = found.begin()->endpoint();
    acceptor_.open(endpoint.protocol(), ec);
    // SO_REUSEADDR only: SO_REUSEPORT would let a second server bind the same port
    // and quietly take a share of its connections.
    if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    // A browser opens several connections at once; a deep backlog keeps a burst of
    // them from waiting for a SYN retry.
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = ec.message();
        error_code ignored;
        acceptor_.close(ignored);
        return false;
    }
    makeRoomForDescriptors(limits_.maxConnections);
    return true;
}

void SocketServer::start() {
    accept();
    thread_ = std::thread([this] { io_.run(); });
}

void SocketServer::accept() {
    acceptor_.async_accept([this](const error_code &error, tcp::socket socket) {
        if (stopping_) return;
        if (error) {
            acceptPause_.expires_after(kAcceptPause);
            acceptPause_.async_wait([this](const error_code &cancelled) {
                if (!cancelled && !stopping_) accept();
            });
            return;
        }
        if (connections_.size() >= limits_.maxConnections) {
            // Refused at once, before it costs anything, so the others stay served.
            error_code ignored;
            socket.close(ignored);
        } else {
            const Ticket ticket = nextTicket_++;
            auto connection = std::make_shared<SocketConnection>(*this, std::move(socket), ticket);
            connections_.emplace(ticket, connection);
            connection->start();
            checkDeadlines();
        }
        accept();
    });
}

void SocketServer::checkDeadlines() {
    if (checkingDeadlines_ || connections_.empty()) return;
    checkingDeadlines_ = true;
    deadlineCheck_.expires_after(kDeadlineCheck);
    deadlineCheck_.async_wait([this](const error_code &cancelled) {
        checkingDeadlines_ = false;
        if (cancelled) return;
        const auto now = SocketConnection::Clock::now();
        for (const auto &entry : connections_) {
            if (entry.second->deadline() <= now) due_.push_back(entry.second);
        }
        // Apart from the loop: a connection may close, and leave the map, on its deadline.
        for (const std::shared_ptr<SocketConnection> &connection : due_) connection->onDeadline();
        due_.clear();
        checkDeadlines();
    });
}

std::shared_ptr<SocketConnection> SocketServer::find(Ticket connection) const {
    const auto found = connections_.find(connection);
    return found == connections_.end() ? nullptr : found->second;
}

void SocketServer::forget(Ticket connection) {
    connections_.erase(connection);
    // Replies being written when the server stopped are still held to the write
    // timeout; once the last connection is gone there is nothing to check.
    if (stopping_ && connections_.empty()) deadlineCheck_.cancel();
}

void SocketServer::deliver(std::vector<Answer> answers) {
    asio::post(io_, [this, answers = std::move(answers)]() mutable {
        for (Answer &answer : answers) {
            // Held here: answering may close the connection and drop the server's hold.
            if (const std::shared_ptr<SocketConnection> connection = find(answer.ticket)) {
                connection->answer(std::move(answer.reply));
            }
        }
    });
}

void SocketServer::stop(std::vector<Ticket> unanswered) {
    if (!thread_.joinable()) return;
    asio::post(io_, [this, unanswered = std::move(unanswered)] {
        stopping_ = true;
        error_code ignored;
        acceptor_.close(ignored);
        acceptPause_.cancel();
        for (const Ticket ticket : unanswered) {
            if (const std::shared_ptr<SocketConnection> connection = find(ticket)) {
                connection->answer(worldNotRunning());
            }
        }
        std::vector<std::shared_ptr<SocketConnection>> open;
        open.reserve(connections_.size());
        for (const auto &entry : connections_) open.push_back(entry.second);
        for (const std::shared_ptr<SocketConnection> &connection : open) connection->stop();
        if (connections_.empty()) deadlineCheck_.cancel();
    });
    thread_.join();
}

} // namespace ecs::rest
