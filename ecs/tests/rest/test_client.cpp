/*
 * A raw-socket HTTP/1.1 client on 127.0.0.1. Connection collects received bytes in pending_, and
 * read() cuts whole replies from the front of it, using Content-Length to find where each one
 * ends. closed_ is set once recv reports the server's close, and every later read checks it.
 * roundTrip and roundTripAll each open one Connection, and its socket is closed when the function
 * returns. parseReply serves both for finished replies and for measuring a reply's head.
 */
#include "test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

namespace rest_test {
namespace {

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Length of the first complete reply in `raw`, or 0 while it is incomplete.
std::size_t completeReplyLength(const std::string &raw) {
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return 0;
    const Reply head = parseReply(raw.substr(0, headEnd + 4));
    const std::size_t length = head.has("content-length") ? std::stoul(head.header("content-length")) : 0;
    // The reply ends after the blank line plus Content-Length bytes, or right at the blank line
    // when there is no such header. With the head ending at index 40 and a length of 5, `raw`
    // needs 49 bytes, and the function returns 49.
    return raw.size() >= headEnd + 4 + length ? headEnd + 4 + length : 0;
}

} // namespace

std::string Reply::header(const std::string &lowerName) const {
    const auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
}

Reply parseReply(const std::string &raw) {
    Reply reply;
    reply.raw = raw;
    const std::size_t lineEnd = raw.find("\r\n");
    // A line that does not start with "HTTP/1.1 ", or is too short to hold a three-digit code,
    // leaves status 0, with only `raw` filled in. For "HTTP/1.1 200 OK" the status comes from
    // characters 9 to 11 and the reason from 13 on.
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || lineEnd == std::string::npos || lineEnd < 12) return reply;
    reply.status = std::stoi(raw.substr(9, 3));
    reply.reason = raw.substr(13, lineEnd - 13);
    std::size_t pos = lineEnd + 2;
    for (;;) {
        const std::size_t end = raw.find("\r\n", pos);
        // An empty line ends the headers, and `pos` moves to the first body byte. Without it the
        // headers were cut short, `pos` goes to the end, and the body stays empty.
        if (end == std::string::npos || end == pos) {
            pos = end == std::string::npos ? raw.size() : end + 2;
            break;
        }
        const std::string line = raw.substr(pos, end - pos);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            // Only leading spaces are removed from a value. Names are lower-cased, and a repeated
            // header keeps its last value.
            value.erase(0, value.find_first_not_of(' '));
            reply.headers[lower(line.substr(0, colon))] = value;
        }
        pos = end + 2;
    }
    const std::size_t length = reply.has("content-length") ? std::stoul(reply.header("content-length")) : 0;
    // The body holds at most Content-Length bytes, fewer if `raw` is cut short. min() keeps `pos`
    // from passing the end.
    reply.body = raw.substr(std::min(pos, raw.size()), length);
    return reply;
}

Connection::Connection(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // When the connect fails, the constructor throws, so the destructor never runs. The socket is
    // closed here instead.
    if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd_);
        throw std::runtime_error("cannot connect");
    }
}

Connection::~Connection() { close(fd_); }

void Connection::send(const std::string &data) const {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE, which would end the test process.
        const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return; // the server may close early on an oversized request
        sent += static_cast<std::size_t>(n);
    }
}

int Connection::readSome(std::string &out, std::chrono::milliseconds timeout) const {
    pollfd fd{fd_, POLLIN, 0};
    // A timeout and a poll error both give -1. A zero timeout checks once without waiting.
    if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return -1;
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    // recv returns 0 on an orderly close, and an error is treated the same way.
    if (n <= 0) return 0;
    out.append(buffer, static_cast<std::size_t>(n));
    return 1;
}

Reply Connection::read(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Interim 100 replies are dropped only once their head is complete, so a partly received
        // one waits for more bytes.
        while (pending_.starts_with("HTTP/1.1 100 ") && pending_.find("\r\n\r\n") != std::string::npos) {
            pending_.erase(0, pending_.find("\r\n\r\n") + 4);
        }
        if (const std::size_t length = completeReplyLength(pending_); length > 0) {
            Reply reply = parseReply(pending_.substr(0, length));
            pending_.erase(0, length);
            // A close right after the reply belongs to it.
            if (pending_.empty() && !closed_ && readSome(pending_, std::chrono::milliseconds(0)) == 0) closed_ = true;
            reply.closed = closed_ && pending_.empty();
            return reply;
        }
        // One deadline covers all the reads in this call, so `timeout` limits the whole wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (closed_ || left.count() <= 0) break;
        if (readSome(pending_, left) == 0) closed_ = true;
    }
    // On timeout or close without a whole reply, whatever did arrive is parsed. The status stays 0
    // when no status line arrived.
    Reply partial = parseReply(pending_);
    partial.closed = closed_;
    return partial;
}

bool Connection::closesWithin(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    std::string ignored;
    // Bytes that arrive are thrown away. If the connection is already closed, the call returns
    // true at once.
    while (!closed_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        if (readSome(ignored, left) == 0) closed_ = true;
    }
    return true;
}

std::string Connection::readAll(std::chrono::milliseconds quiet) {
    // `quiet` starts again after each arrival, so the loop ends at the close or at the first gap
    // of `quiet` with no data.
    for (int state = 1; !closed_ && state == 1;) {
        state = readSome(pending_, quiet);
        if (state == 0) closed_ = true;
    }
    // Returns everything buffered and leaves pending_ empty.
    return std::exchange(pending_, {});
}

Reply roundTrip(std::uint16_t port, const std::string &request, std::chrono::milliseconds closeWait) {
    Connection connection(port);
    Reply reply = connection.exchange(request);
    // The close check runs only if the reply did not already come with a close. With a closeWait
    // of 0 it polls just once.
    if (!reply.closed) reply.closed = connection.closesWithin(closeWait);
    return reply;
}

std::string roundTripAll(std::uint16_t port, const std::string &requests, std::chrono::milliseconds limit) {
    Connection connection(port);
    connection.send(requests);
    return connection.readAll(limit);
}

std::string request(const std::string &method, const std::string &target, const std::string &extraHeaders) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

} // namespace rest_test
