/*
 * Runs an HttpConnection synchronously over a ByteChannel. Each dispatchable request is answered
 * on the spot, pending output is flushed before every read, and a zero-byte read marks the end of
 * the client's input.
 */
#include "http_front_end.h"

#include <array>

#include "http_connection.h"

namespace ecs::rest {

HttpFrontEnd::HttpFrontEnd(Dispatch dispatch, TransportLimits limits)
    : dispatch_(std::move(dispatch)), limits_(limits) {}

void HttpFrontEnd::serveConnection(ByteChannel &channel) {
    HttpConnection connection(limits_);
    std::array<char, 4096> buffer{};
    for (;;) {
        const HttpConnection::Next next = connection.advance();
        if (next == HttpConnection::Next::Dispatch) {
            // The reply is given before advance() runs again, so advance() never reports Busy
            // here.
            connection.reply(dispatch_(connection.takeRequest()));
            continue;
        }
        std::string &output = connection.output();
        channel.send(output.data(), output.size());
        output.clear();
        // Close ends the loop only after the output was flushed above, so the final reply is still
        // sent.
        if (next != HttpConnection::Next::NeedInput) return;
        const std::size_t count = channel.receive(buffer.data(), buffer.size());
        if (count == 0) {
            connection.receiveEnd();
        } else {
            connection.receive(std::string_view(buffer.data(), count));
        }
    }
}

} // namespace ecs::rest
