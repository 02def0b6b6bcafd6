/*
 * Wraps one connected socket with blocking-style reads and writes, each bounded by a timeout.
 * Every wait() polls the socket together with the stop descriptor, and a ready stop descriptor
 * wins over a ready socket, so a shutdown ends reads at once. send() polls the socket alone.
 * finish() closes the socket once, optionally after half-closing and draining input, and leaves
 * socket_ at -1 so the destructor does not close it again.
 */
#include "socket_channel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace ecs::rest {
namespace {

// How long and how much a closing connection keeps reading what the client still
// sends after the last reply.
constexpr std::chrono::milliseconds kDiscardTime{200};
// 1 << 20 is 1048576 bytes, the most input dropped before closing.
constexpr std::size_t kDiscardBytes = 1 << 20;

// An unknown family, including the zeroed address left by a failed lookup, gives an empty ip (text
// starts zeroed) and port 0.
void describe(const sockaddr_storage &address, std::string &ip, int &port) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text.data(), text.size());
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text.data(), text.size());
        port = ntohs(v6.sin6_port);
    } else {
        port = 0;
    }
    ip = text.data();
}

} // namespace

SocketChannel::SocketChannel(int socket, int stopDescriptor, std::chrono::milliseconds readTimeout,
                             std::chrono::milliseconds writeTimeout)
    : socket_(socket), stopDescriptor_(stopDescriptor), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {
    // A reply goes out as two writes (head, then body); without this the body would
    // wait for the client's delayed acknowledgement of the head.
    int on = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

SocketChannel::~SocketChannel() {
    if (socket_ >= 0) close(socket_);
}

SocketChannel::Wait SocketChannel::wait(short events, std::chrono::milliseconds timeout) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::array<pollfd, 2> fds{{{socket_, events, 0}, {stopDescriptor_, POLLIN, 0}}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A deadline already passed polls with zero, so readiness is checked once more before
        // TimedOut is returned.
        const int result = poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(left.count(), 0)));
        if (result < 0 && errno == EINTR) continue;
        // Any poll error other than an interrupt is reported as a timeout.
        if (result < 0) return Wait::TimedOut;
        // Checked before the socket, so when both are ready the stop wins.
        if (fds[1].revents != 0) return Wait::Stopped;
        if (fds[0].revents != 0) return Wait::Ready;
        if (Clock::now() >= deadline) return Wait::TimedOut;
    }
}

ssize_t SocketChannel::receive(char *data, std::size_t size) {
    // Returns -1 on timeout or stop without calling recv; otherwise it returns recv's own result,
    // which is 0 when the peer has closed.
    if (wait(POLLIN, readTimeout_) != Wait::Ready) return -1;
    for (;;) {
        const ssize_t count = recv(socket_, data, size, 0);
        if (count < 0 && errno == EINTR) continue;
        return count;
    }
}

bool SocketChannel::send(const char *data, std::size_t size) {
    // Replies are still written during a shutdown (the 503s to waiting requests), so
    // only the timeout ends a write.
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole buffer, not each partial write.
    const auto deadline = Clock::now() + writeTimeout_;
    while (size > 0) {
        pollfd fd{socket_, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        const int result = poll(&fd, 1, static_cast<int>(left.count()));
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE;
        // MSG_DONTWAIT keeps a send from blocking past the deadline.
        const ssize_t count = ::send(socket_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return false;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool SocketChannel::waitReadable(std::chrono::milliseconds timeout) { return wait(POLLIN, timeout) == Wait::Ready; }

bool SocketChannel::readable() { return waitReadable(readTimeout_); }

// Also waits on the stop descriptor, so unlike send() a shutdown makes it return false.
bool SocketChannel::writable() { return wait(POLLOUT, writeTimeout_) == Wait::Ready; }

void SocketChannel::finish(bool discardInput) {
    if (socket_ < 0) return;
    if (discardInput) {
        // Half-closes so the client sees the end of the replies, then drops its input for up to
        // 200 ms or 1 MiB; a stop, an orderly close by the peer or an error ends this sooner.
        shutdown(socket_, SHUT_WR);
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + kDiscardTime;
        std::array<char, 4096> sink{};
        std::size_t discarded = 0;
        while (discarded < kDiscardBytes) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || wait(POLLIN, left) != Wait::Ready) break;
            const ssize_t count = recv(socket_, sink.data(), sink.size(), MSG_DONTWAIT);
            if (count <= 0) break;
            discarded += static_cast<std::size_t>(count);
        }
    }
    close(socket_);
    socket_ = -1;
}

void SocketChannel::peerAddress(std::string &ip, int &port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(socket_, reinterpret_cast<sockaddr *>(&address), &length) != 0) address = {};
    describe(address, ip, port);
}

void SocketChannel::localAddress(std::string &ip, int &port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length) != 0) address = {};
    describe(address, ip, port);
}

} // namespace ecs::rest
