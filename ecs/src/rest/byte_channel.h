#pragma once
// The bytes of one client's connection for HttpFrontEnd, which serves it without a
// socket (memory_channel.h).

#include <sys/types.h>

#include <cstddef>

namespace ecs::rest {

class ByteChannel {
public:
    virtual ~ByteChannel() = default;

    // Reads up to `size` bytes: the count read, 0 at the end of the stream.
    virtual std::size_t receive(char *data, std::size_t size) = 0;
    virtual void send(const char *data, std::size_t size) = 0;
};

} // namespace ecs::rest
