#pragma once
// A ByteChannel over a fixed input and a growing output: the whole input arrives at
// once, then the stream ends. Used to drive the request parser without sockets.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "byte_channel.h"

namespace ecs::rest {

class MemoryChannel final : public ByteChannel {
public:
    explicit MemoryChannel(std::string_view input) : input_(input) {}

    const std::string &output() const { return output_; }
    std::size_t consumed() const { return offset_; }

    ssize_t receive(char *data, std::size_t size) override {
        const std::size_t count = std::min(size, input_.size() - offset_);
        if (count > 0) std::memcpy(data, input_.data() + offset_, count);
        offset_ += count;
        return static_cast<ssize_t>(count);
    }
    bool send(const char *data, std::size_t size) override {
        output_.append(data, size);
        return true;
    }
    bool waitReadable(std::chrono::milliseconds) override { return offset_ < input_.size(); }
    bool readable() override { return true; }
    bool writable() override { return true; }
    void finish(bool) override {}
    void peerAddress(std::string &ip, int &port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    void localAddress(std::string &ip, int &port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    int socket() const override { return -1; }

private:
    std::string_view input_;
    std::size_t offset_ = 0;
    std::string output_;
};

} // namespace ecs::rest
