/*
 * Sits between the HTTP library and a ByteChannel. Reads are served from a 4096-byte buffer, and
 * accountHead counts each request's head bytes before the library sees them. The first final
 * response head of each request passes through writeHead, which may replace its reason phrase.
 * beginRequest must run before each request on the connection, or the count, the head-end
 * detection and responded_ carry over from the previous request.
 */
#include "request_stream.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ecs::rest {

RequestStream::RequestStream(ByteChannel &channel, std::size_t maxHeadBytes)
    : channel_(channel), maxHeadBytes_(maxHeadBytes) {}

void RequestStream::beginRequest() {
    inHead_ = true;
    headBytes_ = 0;
    sawLineEnd_ = false;
    // Clearing the last two bytes stops the previous request's tail from completing an empty line.
    before_[0] = before_[1] = 0;
    headLimitStatus_ = 0;
    responded_ = false;
    reason_.clear();
}

bool RequestStream::waitForRequest(std::chrono::milliseconds idle) {
    // Bytes already buffered count as a waiting request, so no wait is made.
    return bufferBegin_ < bufferEnd_ || channel_.waitReadable(idle);
}

void RequestStream::setReason(std::string reason) {
    // Only printable text may go into the status line.
    std::erase_if(reason, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    reason_ = std::move(reason);
}

bool RequestStream::is_readable() const { return bufferBegin_ < bufferEnd_ || channel_.readable(); }

bool RequestStream::is_writable() const { return channel_.writable(); }

bool RequestStream::accountHead(const char *data, std::size_t size) {
    for (std::size_t i = 0; i < size && inHead_; ++i) {
        // For example, with a limit of 10, the 11th byte of "GET /aaaaaaaa" with no line end yet
        // gives 414; once a line has ended, an overrun gives 431. Bytes after the head's end are
        // not counted, so the body is not limited here.
        if (++headBytes_ > maxHeadBytes_) {
            headLimitStatus_ = sawLineEnd_ ? 431 : 414;
            return false;
        }
        const char c = data[i];
        // The head ends with an empty line: "\r\n" right after a line end, the same
        // rule the library's header reader follows.
        if (c == '\n' && before_[1] == '\r' && before_[0] == '\n') inHead_ = false;
        if (c == '\n') sawLineEnd_ = true;
        before_[0] = before_[1];
        before_[1] = c;
    }
    return true;
}

ssize_t RequestStream::read(char *ptr, size_t size) {
    // Once the limit is passed, every later read fails.
    if (headLimitStatus_ != 0) return -1;
    if (bufferBegin_ == bufferEnd_) {
        const ssize_t count = channel_.receive(buffer_.data(), buffer_.size());
        // A receive result of 0 or less is passed through to the library as end of stream or
        // error.
        if (count <= 0) return count;
        bufferBegin_ = 0;
        bufferEnd_ = static_cast<std::size_t>(count);
    }
    const std::size_t count = std::min(size, bufferEnd_ - bufferBegin_);
    // Counting happens before copying, so a chunk that crosses the limit fails whole and none of
    // it reaches the library.
    if (!accountHead(buffer_.data() + bufferBegin_, count)) return -1;
    std::memcpy(ptr, buffer_.data() + bufferBegin_, count);
    bufferBegin_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t RequestStream::writeHead(const char *ptr, size_t size) {
    // The library writes a reply's status line and headers in one piece:
    // "HTTP/1.1 NNN <phrase>\r\n...". Interim 1xx replies pass unchanged.
    const std::string_view head(ptr, size);
    constexpr std::string_view prefix = "HTTP/1.1 ";
    constexpr std::size_t codeEnd = prefix.size() + 3;
    // The head passes unchanged if a final head was already written, it is not an HTTP/1.1 status
    // line, it is too short, or it is an interim 1xx reply.
    if (responded_ || !head.starts_with(prefix) || head.size() <= codeEnd || head[prefix.size()] == '1') {
        return channel_.send(ptr, size) ? static_cast<ssize_t>(size) : -1;
    }
    // Set before the checks below, so a head left unpatched still counts as this request's
    // response.
    responded_ = true;
    const std::size_t lineEnd = head.find("\r\n");
    if (reason_.empty() || lineEnd == std::string_view::npos || lineEnd < codeEnd) {
        return channel_.send(ptr, size) ? static_cast<ssize_t>(size) : -1;
    }
    std::string patched;
    patched.reserve(size + reason_.size());
    // For example, with reason_ "Gone Away", "HTTP/1.1 404 Not Found\r\n..." becomes "HTTP/1.1 404
    // Gone Away\r\n...", since codeEnd is 12.
    patched.append(head.substr(0, codeEnd));
    patched += ' ';
    patched += reason_;
    patched.append(head.substr(lineEnd));
    // Reports the library's own size rather than the patched length, so its write count matches
    // what it passed in.
    return channel_.send(patched.data(), patched.size()) ? static_cast<ssize_t>(size) : -1;
}

ssize_t RequestStream::write(const char *ptr, size_t size) {
    // Once the head is out, body writes go straight to the channel.
    if (!responded_) return writeHead(ptr, size);
    return channel_.send(ptr, size) ? static_cast<ssize_t>(size) : -1;
}

void RequestStream::get_remote_ip_and_port(std::string &ip, int &port) const { channel_.peerAddress(ip, port); }

void RequestStream::get_local_ip_and_port(std::string &ip, int &port) const { channel_.localAddress(ip, port); }

socket_t RequestStream::socket() const { return channel_.socket(); }

} // namespace ecs::rest
