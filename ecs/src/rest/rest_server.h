#pragma once
// The REST server: an I/O thread on the sockets on one side, the thread that owns the
// world on the other. It knows nothing of the world; the routes plug in as a handler.
//
// Use from the world:
//
//   ecs::rest::RestServer server(handler, options);   // handler: HttpReply(const HttpRequest&)
//   if (!server.start()) { /* one line went to stderr; go on without REST */ }
//   server.port();        // the port listened on: 27750 when options.port was 0
//   ...
//   server.pump();        // at the end of every frame, on the world's thread
//   ...
//   server.stop();        // first thing when the world is finalised (the destructor
//                         // stops too)
//
// The handler runs only inside pump(), on the thread that calls pump(), once per
// waiting request. It gets the decoded request (method GET, PUT or DELETE; path and
// parameters percent-decoded) and returns status, body, content type (JSON by
// default), extra headers and optionally a reason phrase (default "OK", so a 404
// reads "404 OK" unless a reason is given, e.g. "Resource not found"). Build error
// bodies with errorReply() / errorJson() and echo strings with appendJsonString()
// (json_text.h). The handler must not call stop() (a pump() from inside it does
// nothing). An exception escaping it becomes 500 {"error":"<what>"}.
//
// The transport itself, before the queue, answers:
//   OPTIONS <any>            200 with the preflight headers
//   a foreign Origin         PUT and DELETE: 403 {"error":"origin not allowed"}
//   other methods            405, connection closed
//   > maxQueryParameters     400, connection closed
//   malformed, oversized     400 / 413 / 414 / 431 JSON error, connection closed
//   not whole in time        408 {"error":"request not received in time"}, closed
//   no pump() in time        503 {"error":"world is not running"} (also on stop())
// and adds to every reply Cache-Control: no-store, Content-Length, and for an
// allowed Origin (cors.h) Access-Control-Allow-Origin echoing it. A request without
// Origin (curl, scripts) gets no CORS header: only a browser reads it, and a browser
// always sends Origin on a cross-origin request, so "*" would grant nothing a legit
// client needs and would let any page read a reply a browser obtained some other way.
//
// Connections cost no thread while they are idle or still sending (socket_server.h);
// TransportLimits bounds what each may take.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http_message.h"
#include "request_queue.h"
#include "transport_limits.h"

namespace ecs::rest {

inline constexpr std::uint16_t kDefaultPort = 27750;

struct RestServerOptions {
    // Empty means 127.0.0.1: the interface changes the world without any login, so it
    // listens on this machine only unless told otherwise.
    std::string address;
    // 0 means kDefaultPort.
    std::uint16_t port = 0;
    // How long a request waits for a pump() to take it before it gets 503.
    std::chrono::milliseconds requestTimeout{5000};
    TransportLimits limits;
};

class SocketServer;

class RestServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;

    explicit RestServer(Handler handler, RestServerOptions options = {});
    ~RestServer();
    RestServer(const RestServer &) = delete;
    RestServer &operator=(const RestServer &) = delete;

    // Binds and starts the I/O thread. On failure (port taken, bad address) writes
    // one line to stderr and returns false; the server then stays stopped.
    bool start();
    // Answers every request waiting now. With none waiting it costs one atomic load.
    void pump();
    // Answers every waiting request with 503, stops listening, closes every connection
    // (replies being written are finished first) and joins the I/O thread. Idempotent.
    void stop();

    bool running() const { return running_; }
    // Requests queued for the next pump().
    std::size_t waiting() const { return queue_.size(); }
    std::uint16_t port() const { return port_; }
    const std::string &address() const { return address_; }

private:
    HttpReply handle(const HttpRequest &request);

    Handler handler_;
    std::chrono::milliseconds requestTimeout_;
    TransportLimits limits_;
    std::string address_;
    std::uint16_t port_;
    RequestQueue queue_;
    std::unique_ptr<SocketServer> sockets_;
    bool running_ = false;
    bool pumping_ = false;              // a handler calling pump() again gets nothing
    std::vector<WaitingRequest> batch_; // pump()'s working copy, kept for its capacity
};

} // namespace ecs::rest
