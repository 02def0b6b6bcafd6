#pragma once
// The byte transport under one HTTP connection: a socket in the server, a memory
// buffer when the request parser is driven directly (fuzzing). Keeping the HTTP
// conversation on this interface means both run exactly the same parsing code.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace ecs::rest {

class ByteChannel {
public:
    virtual ~ByteChannel() = default;

    // Reads up to `size` bytes within the channel's read timeout: the count read,
    // 0 at the end of the stream, -1 on an error, a timeout or a shutdown.
    virtual ssize_t receive(char *data, std::size_t size) = 0;
    // Writes all of `data` within the channel's write timeout.
    virtual bool send(const char *data, std::size_t size) = 0;
    // Waits up to `timeout` until a read would not block (data or the end of the
    // stream); false on timeout or shutdown.
    virtual bool waitReadable(std::chrono::milliseconds timeout) = 0;
    // Waits up to the read timeout, as a read would.
    virtual bool readable() = 0;
    virtual bool writable() = 0;
    // Ends the conversation. With `discardInput`, input the client may still be
    // sending is read and dropped for a moment first, so that closing does not reset
    // the connection before the client has read the last reply.
    virtual void finish(bool discardInput) = 0;

    virtual void peerAddress(std::string &ip, int &port) const = 0;
    virtual void localAddress(std::string &ip, int &port) const = 0;
    virtual int socket() const = 0;
};

} // namespace ecs::rest
