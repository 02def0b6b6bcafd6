#include "request_parser.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "request_target.h"

namespace ecs::rest {
namespace {

namespace http = boost::beast::http;
using boost::beast::error_code;
using boost::beast::string_view;

std::string_view view(string_view text) { return {text.data(), text.size()}; }

} // namespace

// The HTTP parser's view of one request: the request line and header fields as they
// are parsed, the body dropped.
class RequestParser::Wire final : public http::basic_parser<true> {
public:
    HttpRequest request;
    std::string target;
    int version = 0;
    bool expectsContinue = false;

private:
    void on_request_impl(http::verb method, string_view methodText, string_view requestTarget, int httpVersion,
                         error_code &ec) override {
        // A method HTTP does not define is malformed, not just unsupported.
        if (method == http::verb::unknown) {
            ec = http::error::bad_method;
            return;
        }
        request.method = view(methodText);
        target = view(requestTarget);
        version = httpVersion;
    }
    void on_response_impl(int, string_view, int, error_code &) override {}
    void on_field_impl(http::field name, string_view nameText, string_view value, error_code &) override {
        // Trailer fields after a chunked body are no headers of the request.
        if (is_header_done()) return;
        if (name == http::field::transfer_encoding) sawTransferEncoding_ = true;
        if (name == http::field::expect && boost::beast::iequals(value, "100-continue")) expectsContinue = true;
        request.headers.emplace_back(view(nameText), view(value));
    }
    void on_header_impl(error_code &ec) override {
        // A request whose last transfer coding is not chunked has no length a server
        // can know.
        if (sawTransferEncoding_ && !chunked()) ec = http::error::bad_transfer_encoding;
    }
    void on_body_init_impl(const boost::optional<std::uint64_t> &, error_code &) override {}
    std::size_t on_body_impl(string_view body, error_code &) override { return body.size(); }
    void on_chunk_header_impl(std::uint64_t, string_view, error_code &) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code &) override { return body.size(); }
    void on_finish_impl(error_code &) override {}

    bool sawTransferEncoding_ = false;
};

RequestParser::RequestParser(const TransportLimits &limits) : limits_(limits), wire_(std::make_unique<Wire>()) {
    wire_->eager(true);
    wire_->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(limits.maxHeadBytes, UINT32_MAX)));
    wire_->body_limit(limits.maxBodyBytes);
}

RequestParser::~RequestParser() = default;

RequestParser::Result RequestParser::fail(int status) {
    failureStatus_ = status;
    return Result::Failed;
}

std::size_t RequestParser::headEnd(const std::string &input) {
    // A line ends in "\n" (the parser refuses a bare one); the empty line after it is
    // "\r\n" or "\n".
    const std::size_t window = std::min(input.size(), limits_.maxHeadBytes);
    const char *data = input.data();
    while (scanned_ < window) {
        const void *found = std::memchr(data + scanned_, '\n', window - scanned_);
        if (found == nullptr) {
            scanned_ = window;
            break;
        }
        const std::size_t at = static_cast<std::size_t>(static_cast<const char *>(found) - data);
        if (at + 1 < window && data[at + 1] == '\n') return at + 2;
        if (at + 2 < window && data[at + 1] == '\r' && data[at + 2] == '\n') return at + 3;
        // Not yet known whether this line end starts the empty line.
        if (at + 1 >= window || (at + 2 >= window && data[at + 1] == '\r')) {
            scanned_ = at;
            break;
        }
        scanned_ = at + 1;
    }
    return 0;
}

RequestParser::Result RequestParser::parseHead(std::string &input) {
    const std::size_t end = headEnd(input);
    if (end == 0) {
        if (input.size() < limits_.maxHeadBytes) return Result::NeedMore;
        const bool lineEnded = std::memchr(input.data(), '\n', limits_.maxHeadBytes) != nullptr;
        return fail(lineEnded ? 431 : 414);
    }
    error_code ec;
    const std::size_t used = wire_->put(boost::asio::const_buffer(input.data(), end), ec);
    if (ec == http::error::body_limit) return fail(413);
    // The whole head was there, so a parser still wanting more found it malformed.
    if (ec || used != end || !wire_->is_header_done()) return fail(400);
    input.erase(0, end);
    headParsed_ = true;
    continueDue_ = wire_->expectsContinue && wire_->version == 11 && declaresBody();
    return wire_->is_done() ? Result::Complete : parseBody(input);
}

RequestParser::Result RequestParser::parseBody(std::string &input) {
    while (!input.empty() && !wire_->is_done()) {
        // The body's data is dropped as it comes, but a chunk's size line and the
        // trailers are kept until whole: they get no more room than a head.
        const std::size_t window = std::min(input.size(), limits_.maxHeadBytes);
        error_code ec;
        const std::size_t used = wire_->put(boost::asio::const_buffer(input.data(), window), ec);
        input.erase(0, used);
        if (ec == http::error::need_more) {
            if (used > 0) continue;
            if (window == limits_.maxHeadBytes) return fail(400);
            break;
        }
        if (ec == http::error::body_limit) return fail(413);
        if (ec) return fail(400);
    }
    return wire_->is_done() ? Result::Complete : Result::NeedMore;
}

RequestParser::Result RequestParser::parse(std::string &input) {
    if (failureStatus_ != 0) return Result::Failed;
    return headParsed_ ? parseBody(input) : parseHead(input);
}

bool RequestParser::takeContinueDue() { return std::exchange(continueDue_, false); }

bool RequestParser::declaresBody() const { return wire_->chunked() || wire_->content_length().value_or(0) > 0; }

bool RequestParser::keepAlive() const { return wire_->version == 11 && wire_->keep_alive(); }

HttpRequest RequestParser::takeRequest() {
    HttpRequest request = std::move(wire_->request);
    splitTarget(wire_->target, request.path, request.params);
    return request;
}

} // namespace ecs::rest
