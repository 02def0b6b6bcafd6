#pragma once
// The REST server's transport: HTTP threads on one side, the thread that owns the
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
//   malformed, oversized     400 / 414 / 431 JSON error, connection closed
//   no pump() in time        503 {"error":"world is not running"} (also on stop())
// and adds to every reply Cache-Control: no-store, Content-Length, and for an
// allowed Origin (cors.h) Access-Control-Allow-Origin echoing it. A request without
// Origin (curl, scripts) gets no CORS header: only a browser reads it, and a browser
// always sends Origin on a cross-origin request, so "*" would grant nothing a legit
// client needs and would let any page read a reply a browser obtained some other way.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_front_end.h"
#include "http_message.h"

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

class RestServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;

    explicit RestServer(Handler handler, RestServerOptions options = {});
    ~RestServer();
    RestServer(const RestServer &) = delete;
    RestServer &operator=(const RestServer &) = delete;

    // Binds and starts the HTTP threads. On failure (port taken, bad address) writes
    // one line to stderr and returns false; the server then stays stopped.
    bool start();
    // Answers every request waiting now. With none waiting it costs one atomic load.
    void pump();
    // Answers every waiting request with 503, stops listening and joins all threads.
    // Idempotent.
    void stop();

    bool running() const { return running_; }
    // Requests queued for the next pump().
    std::size_t waiting() const { return queued_.load(std::memory_order_acquire); }
    std::uint16_t port() const { return port_; }
    const std::string &address() const { return address_; }

private:
    enum class State { Queued, Taken, Done };
    // One request in flight; it lives on the stack of the HTTP thread waiting for it.
    // `wake` belongs to that thread, not to the request, so it can be notified after
    // the lock is released, when the request may already be gone.
    struct Pending {
        HttpRequest request;
        HttpReply reply;
        State state = State::Queued;
        std::condition_variable *wake = nullptr;
    };

    HttpReply await(HttpRequest &&request);
    HttpReply handle(const HttpRequest &request);

    Handler handler_;
    std::chrono::milliseconds requestTimeout_;
    std::string address_;
    std::uint16_t port_;
    std::unique_ptr<HttpFrontEnd> frontEnd_;
    std::thread listener_;
    bool running_ = false;
    std::atomic<bool> listenerEnded_{false};

    std::mutex mutex_;
    bool accepting_ = false;
    std::vector<Pending *> queue_;
    std::vector<Pending *> batch_;                 // pump()'s working copy, kept for its capacity
    std::vector<std::condition_variable *> wakes_; // pump()'s waiters to notify
    bool pumping_ = false;                         // a handler calling pump() again gets nothing
    std::atomic<std::size_t> queued_{0};
};

} // namespace ecs::rest
