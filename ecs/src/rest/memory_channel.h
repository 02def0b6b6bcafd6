#pragma once
// A ByteChannel over a fixed input and a growing output: the input arrives in chunks
// of at most `chunkSize` bytes (all at once by default), then the stream ends.

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "byte_channel.h"

namespace ecs::rest {

class MemoryChannel final : public ByteChannel {
public:
    explicit MemoryChannel(std::string_view input, std::size_t chunkSize = std::numeric_limits<std::size_t>::max())
        : input_(input), chunkSize_(std::max<std::size_t>(chunkSize, 1)) {}

    const std::string &output() const { return output_; }
    std::size_t consumed() const { return offset_; }

    std::size_t receive(char *data, std::size_t size) override {
        const std::size_t count = std::min({size, chunkSize_, input_.size() - offset_});
        if (count > 0) std::memcpy(data, input_.data() + offset_, count);
        offset_ += count;
        return count;
    }
    void send(const char *data, std::size_t size) override { output_.append(data, size); }

private:
    std::string_view input_;
    std::size_t chunkSize_;
    std::size_t offset_ = 0;
    std::string output_;
};

} // namespace ecs::rest
