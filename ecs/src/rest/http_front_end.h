#pragma once
// One client's whole conversation served without a socket: what the channel delivers
// goes through the same HttpConnection as the server's sockets, and each request is
// answered at once by `Dispatch`. The fuzz targets drive requests into a world this
// way.

#include <functional>

#include "byte_channel.h"
#include "http_message.h"
#include "transport_limits.h"

namespace ecs::rest {

class HttpFrontEnd {
public:
    using Dispatch = std::function<HttpReply(HttpRequest &&)>;

    HttpFrontEnd(Dispatch dispatch, TransportLimits limits);

    // Serves the channel until the conversation ends: the input ran out, or a reply
    // closed the connection.
    void serveConnection(ByteChannel &channel);

private:
    Dispatch dispatch_;
    TransportLimits limits_;
};

} // namespace ecs::rest
