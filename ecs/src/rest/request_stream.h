#pragma once
// The HTTP library reads a request through this stream and writes its reply into it.
// It buffers the channel, and it enforces what the library leaves open: the request
// line and headers together may take at most `maxHeadBytes` (the library itself
// would buffer a line of any length), and the reason phrase of a reply's status line
// can be chosen.

#include <httplib.h>

#include <array>
#include <string>

#include "byte_channel.h"

namespace ecs::rest {

class RequestStream final : public httplib::Stream {
public:
    RequestStream(ByteChannel &channel, std::size_t maxHeadBytes);

    // Starts the head count for the next request on the connection.
    void beginRequest();
    // Waits up to `idle` for the next request (or the end of the stream).
    bool waitForRequest(std::chrono::milliseconds idle);
    // The reason phrase written into the next final status line; empty keeps the
    // library's phrase.
    void setReason(std::string reason);
    // 414 when the request line, 431 when the headers ran past the limit, else 0.
    int headLimitStatus() const { return headLimitStatus_; }
    // Whether a final (non-1xx) response head was written for the current request.
    bool responded() const { return responded_; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override;

private:
    // Counts delivered head bytes; false when the limit is passed.
    bool accountHead(const char *data, std::size_t size);
    ssize_t writeHead(const char *ptr, size_t size);

    ByteChannel &channel_;
    std::size_t maxHeadBytes_;
    std::array<char, 4096> buffer_{};
    std::size_t bufferBegin_ = 0;
    std::size_t bufferEnd_ = 0;

    bool inHead_ = true;
    std::size_t headBytes_ = 0;
    bool sawLineEnd_ = false;
    char before_[2] = {0, 0};
    int headLimitStatus_ = 0;

    bool responded_ = false;
    std::string reason_;
};

} // namespace ecs::rest
