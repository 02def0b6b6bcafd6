#pragma once
// The HTTP side of the REST server: the library's server with the protocol rules
// applied before anything reaches the world. It answers OPTIONS, CORS refusals,
// unsupported methods, malformed and oversized requests itself and hands every
// other request, as a plain HttpRequest, to `Dispatch` (the RestServer's queue, or
// a direct call when the parser is driven without sockets).

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

#include "byte_channel.h"
#include "http_message.h"

namespace ecs::rest {

struct TransportLimits {
    // Request line plus headers; the HTTP library adds its own, tighter, limit of
    // 8 KiB per line (414 for the request line, 400 for a header line).
    std::size_t maxHeadBytes = 64 * 1024;
    std::size_t maxQueryParameters = 64;
    std::chrono::milliseconds readTimeout{5000};
    std::chrono::milliseconds writeTimeout{5000};
    std::chrono::seconds keepAliveTimeout{5};
    std::size_t keepAliveMaxRequests = 1000;
    // Connections served at once; further ones wait for a free thread.
    std::size_t threads = 16;
};

class HttpFrontEnd final : public httplib::Server {
public:
    using Dispatch = std::function<HttpReply(HttpRequest &&)>;

    HttpFrontEnd(Dispatch dispatch, TransportLimits limits);
    ~HttpFrontEnd() override;
    HttpFrontEnd(const HttpFrontEnd &) = delete;
    HttpFrontEnd &operator=(const HttpFrontEnd &) = delete;

    // Binds the listening socket (the accept loop starts with listen_after_bind()).
    bool bind(const std::string &host, int port);
    // Runs one connection's whole keep-alive conversation, then finishes the channel.
    void serveConnection(ByteChannel &channel);
    // Wakes every connection that waits for input and makes it end; replies being
    // written are still written. Safe from any thread.
    void interrupt();

private:
    bool process_and_close_socket(socket_t sock) override;
    HandlerResponse route(const httplib::Request &request, httplib::Response &response);
    HandlerResponse answerUnrouted(const httplib::Request &request, httplib::Response &response);
    void finishHeaders(httplib::Response &response);

    Dispatch dispatch_;
    TransportLimits limits_;
    int stopDescriptor_;
    std::atomic<bool> interrupted_{false};
};

} // namespace ecs::rest
