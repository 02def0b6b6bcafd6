#pragma once
// A ByteChannel over an accepted TCP socket. Every wait also watches the server's
// stop descriptor, so a shutdown wakes idle and half-read connections at once
// instead of after their timeouts.

#include <chrono>

#include "byte_channel.h"

namespace ecs::rest {

class SocketChannel final : public ByteChannel {
public:
    SocketChannel(int socket, int stopDescriptor, std::chrono::milliseconds readTimeout,
                  std::chrono::milliseconds writeTimeout);
    ~SocketChannel() override;
    SocketChannel(const SocketChannel &) = delete;
    SocketChannel &operator=(const SocketChannel &) = delete;

    ssize_t receive(char *data, std::size_t size) override;
    bool send(const char *data, std::size_t size) override;
    bool waitReadable(std::chrono::milliseconds timeout) override;
    bool readable() override;
    bool writable() override;
    void finish(bool discardInput) override;
    void peerAddress(std::string &ip, int &port) const override;
    void localAddress(std::string &ip, int &port) const override;
    int socket() const override { return socket_; }

private:
    enum class Wait { Ready, TimedOut, Stopped };
    Wait wait(short events, std::chrono::milliseconds timeout) const;

    int socket_;
    int stopDescriptor_;
    std::chrono::milliseconds readTimeout_;
    std::chrono::milliseconds writeTimeout_;
};

} // namespace ecs::rest
