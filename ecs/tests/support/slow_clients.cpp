#include "slow_clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace ecs_test {
namespace {

using Clock = std::chrono::steady_clock;

// A request line that never ends: after its start, one more 'a' each time.
char requestByte(std::size_t index) {
    constexpr std::string_view start = "GET /entity/";
    return index < start.size() ? start[index] : 'a';
}

} // namespace

SlowClients::SlowClients(std::uint16_t port, int idle, int trickling, std::chrono::milliseconds byteInterval)
    : port_(port), clients_(static_cast<std::size_t>(idle + trickling)) {
    for (std::size_t i = 0; i < clients_.size(); ++i) {
        clients_[i].trickles = i >= static_cast<std::size_t>(idle);
        connectClient(clients_[i]);
    }
    thread_ = std::thread([this, byteInterval] { run(byteInterval); });
}

SlowClients::~SlowClients() {
    stop_ = true;
    thread_.join();
    for (Client &client : clients_) closeClient(client);
}

bool SlowClients::connectClient(Client &client) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        return false;
    }
    client.fd = fd;
    client.sent = 0;
    ++open_;
    return true;
}

void SlowClients::closeClient(Client &client) {
    if (client.fd < 0) return;
    close(client.fd);
    client.fd = -1;
    --open_;
}

void SlowClients::run(std::chrono::milliseconds byteInterval) {
    std::vector<pollfd> polled;
    std::vector<Client *> owners;
    auto nextByte = Clock::now();
    while (!stop_) {
        polled.clear();
        owners.clear();
        for (Client &client : clients_) {
            if (client.fd < 0) continue;
            polled.push_back({client.fd, POLLIN, 0});
            owners.push_back(&client);
        }
        const auto untilByte = std::chrono::duration_cast<std::chrono::milliseconds>(nextByte - Clock::now());
        const int wait = static_cast<int>(std::clamp<long>(untilByte.count(), 0, 50));
        if (poll(polled.data(), polled.size(), wait) > 0) {
            for (std::size_t i = 0; i < polled.size(); ++i) {
                if (polled[i].revents == 0) continue;
                // A reply (a 408 at most) is dropped; what the server closed is opened again.
                std::array<char, 4096> sink{};
                if (recv(polled[i].fd, sink.data(), sink.size(), MSG_DONTWAIT) > 0) continue;
                closeClient(*owners[i]);
                if (connectClient(*owners[i])) ++reopened_;
            }
        }
        if (Clock::now() < nextByte) continue;
        nextByte += byteInterval;
        for (Client &client : clients_) {
            if (client.fd < 0) connectClient(client);
            if (client.fd < 0 || !client.trickles) continue;
            const char byte = requestByte(client.sent);
            if (send(client.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++client.sent;
        }
    }
}

} // namespace ecs_test
