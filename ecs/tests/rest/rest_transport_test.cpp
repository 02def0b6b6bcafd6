// The transport against real clients on 127.0.0.1, on raw sockets for exact bytes,
// one request at a time or kept alive. The handler is pumped from the test's own
// thread, as the world pumps it from its frame.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "rest/cors.h"
#include "rest/json_text.h"
#include "rest/rest_server.h"
#include "slow_clients.h"
#include "test_client.h"

namespace {

using namespace ecs::rest;
using namespace std::chrono_literals;
using rest_test::roundTrip;
using rest_test::request;
using rest_test::whilePumping;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Echoes what the handler received, so a test can see the decoded request.
HttpReply echo(const HttpRequest &request) {
    // Builds the JSON by hand: method and path as strings, then params as an array of [name,
    // value] pairs in the order the request holds them, so repeats and their order reach the test
    // intact. For example, a query of "a=1&a=2" gives "params":[["a","1"],["a","2"]].
    std::string body =
        "{\"method\":" + jsonString(request.method) + ",\"path\":" + jsonString(request.path) + ",\"params\":[";
    // A comma goes before every pair but the first, so a request with no params gives "params":[].
    for (std::size_t i = 0; i < request.params.size(); ++i) {
        if (i > 0) body += ',';
        body += "[" + jsonString(request.params[i].first) + "," + jsonString(request.params[i].second) + "]";
    }
    // The status is left at its default, which the tests read back as 200.
    HttpReply reply;
    reply.body = body + "]}";
    return reply;
}

// Each test gets one server on a loopback port. Its handler records every request in seen_ and the
// id of the thread it ran on, then calls handler_. seen_ and handlerThread_ are written without a
// lock, so the tests depend on the handler running only on the thread that calls pump.
class Transport : public ::testing::Test {
protected:
    // options is a copy, so each attempt can overwrite its port without touching the caller's
    // value.
    void start(RestServerOptions options = {}) {
        // A port from the kernel may be taken again before the bind; try a few.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // The port was free when asked for, but another process can take it before the server
            // binds, so start() may fail.
            options.port = rest_test::freePort();
            server_ = std::make_unique<RestServer>(
                [this](const HttpRequest &request) {
                    seen_.push_back(request);
                    handlerThread_ = std::this_thread::get_id();
                    return handler_(request);
                },
                options);
            // port_ is read back from the server once it listens. If all five attempts fail, the
            // test is marked failed.
            if (server_->start()) {
                port_ = server_->port();
                return;
            }
        }
        FAIL() << "no port to listen on";
    }

    // `closeWait`: how long to watch for the server closing the connection after the
    // reply. A close comes at once, so only replies that keep it open cost the wait.
    rest_test::Reply pumped(const std::string &raw, std::chrono::milliseconds closeWait = 100ms) {
        // whilePumping keeps driving the server while the client waits, so the request reaches the
        // handler. The lambda captures by reference because it finishes inside this call.
        return whilePumping(*server_, [&] { return roundTrip(port_, raw, closeWait); });
    }
    // Nothing pumps here, so the only replies that can come back are the ones the transport writes
    // by itself: refusals, OPTIONS answers and timeouts.
    rest_test::Reply unpumped(const std::string &raw, std::chrono::milliseconds closeWait = 100ms) {
        return roundTrip(port_, raw, closeWait);
    }

    // The lambda reads this at each request, so a test can replace it at any point before a
    // request is pumped.
    std::function<HttpReply(const HttpRequest &)> handler_ = echo;
    std::vector<HttpRequest> seen_;
    // Holds the id of the thread that last ran the handler.
    std::thread::id handlerThread_;
    std::unique_ptr<RestServer> server_;
    // Stays 0 until start() succeeds.
    std::uint16_t port_ = 0;
};

// A request must stay queued until someone pumps. The handler then runs on the pumping thread, not
// on a thread of the server.
TEST_F(Transport, RequestsWaitForPumpAndRunTheHandlerOnThePumpingThread) {
    start();
    // The client runs on another thread, so this thread stays free to pump. It watches 300ms for a
    // close after the reply.
    auto reply = std::async(std::launch::async, [&] { return roundTrip(port_, request("GET", "/entity/Map"), 300ms); });
    while (server_->waiting() == 0) std::this_thread::yield();
    // With 100ms and no pump, no reply arrives and the handler has not run: the request only
    // waits.
    EXPECT_EQ(reply.wait_for(100ms), std::future_status::timeout);
    EXPECT_TRUE(seen_.empty());

    while (reply.wait_for(1ms) != std::future_status::ready) server_->pump();
    const rest_test::Reply answered = reply.get();
    EXPECT_EQ(answered.status, 200);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].method, "GET");
    EXPECT_EQ(seen_[0].path, "/entity/Map");
    // This is the check the unlocked writes to seen_ rely on.
    EXPECT_EQ(handlerThread_, std::this_thread::get_id());
    // Serving the request removes it from the queue.
    EXPECT_EQ(server_->waiting(), 0u);
}

TEST_F(Transport, DecodesPathsAndQueryValues) {
    start();
    struct Case {
        std::string target;
        std::string path;
        std::vector<NameValue> params;
    };
    // In a path, escapes decode and '+' stays literal. In a query, '+' means a space and %2B is
    // '+'. Only the first '=' splits a name from its value. An empty pair from "&&" is dropped. A
    // name without '=' gets an empty value. The expected params are ordered by name, with repeats
    // in arrival order. The %00%FF path needs an explicit length of 10 (8 for "/entity/" plus 2
    // bytes) because of its embedded NUL.
    const Case cases[] = {
        {"/entity/%23563", "/entity/#563", {}},
        {"/entity/Nutrient%20Spread", "/entity/Nutrient Spread", {}},
        {"/entity/Parent/Child", "/entity/Parent/Child", {}},
        {"/entity/a+b", "/entity/a+b", {}},
        {"/entity/caf%C3%A9", "/entity/caf\xc3\xa9", {}},
        {"/entity/%00%FF", std::string("/entity/\0\xff", 10), {}},
        {"/query?expr=Sprite,%3FArea", "/query", {{"expr", "Sprite,?Area"}}},
        {"/query?expr=A%2CB&limit=10", "/query", {{"expr", "A,B"}, {"limit", "10"}}},
        {"/query?expr=a+b%2Bc", "/query", {{"expr", "a b+c"}}},
        {"/query?expr=$this==\"x\"&&v=a=b=", "/query", {{"expr", "$this==\"x\""}, {"v", "a=b="}}},
        {"/query?try=true&try=false&rows", "/query", {{"rows", ""}, {"try", "true"}, {"try", "false"}}},
    };
    // seen_ is cleared for each case, so index 0 always holds that case's request.
    for (const Case &c : cases) {
        seen_.clear();
        const rest_test::Reply reply = pumped(request("GET", c.target));
        ASSERT_EQ(reply.status, 200) << c.target;
        ASSERT_EQ(seen_.size(), 1u) << c.target;
        EXPECT_EQ(seen_[0].path, c.path) << c.target;
        EXPECT_EQ(seen_[0].params, c.params) << c.target;
        // The echo must come back as valid JSON whatever bytes the path decoded to.
        ASSERT_TRUE(Json::accept(reply.body)) << reply.body;
    }
    // After the loop, seen_[0] is the last case's request. param gives the first value of a
    // repeated name, flag is false for an empty value, and a missing name gives nullptr.
    EXPECT_EQ(*seen_[0].param("try"), "true");
    EXPECT_TRUE(seen_[0].flag("try"));
    EXPECT_FALSE(seen_[0].flag("rows"));
    EXPECT_EQ(seen_[0].param("missing"), nullptr);
}

TEST_F(Transport, RepliesCarryTheHandlersStatusBodyAndHeadersAndAreNotCached) {
    handler_ = [](const HttpRequest &request) {
        // A custom reason phrase with no body.
        if (request.path == "/unknown") {
            HttpReply reply;
            reply.status = 404;
            reply.reason = "Resource not found";
            return reply;
        }
        // The status line of this reply still says "OK": only an explicit reason changes the
        // phrase.
        if (request.path == "/entity/NotThere") return errorReply(404, "entity 'NotThere' not found");
        HttpReply reply;
        reply.body = R"({"name":"Map"})";
        // Extra headers from the handler must pass through unchanged.
        reply.headers.emplace_back("X-Extra", "1");
        return reply;
    };
    start();
    const rest_test::Reply unknown = pumped(request("GET", "/unknown"));
    // The raw status line is compared so the reason phrase is checked, not just the code.
    EXPECT_EQ(unknown.raw.substr(0, unknown.raw.find("\r\n")), "HTTP/1.1 404 Resource not found");
    // An empty body still gets content-length 0 and the JSON content type.
    EXPECT_EQ(unknown.header("content-length"), "0");
    EXPECT_EQ(unknown.header("content-type"), "application/json");

    const rest_test::Reply missing = pumped(request("GET", "/entity/NotThere"));
    EXPECT_EQ(missing.raw.substr(0, missing.raw.find("\r\n")), "HTTP/1.1 404 OK");
    EXPECT_EQ(missing.body, R"({"error":"entity 'NotThere' not found"})");

    // Compression and byte ranges are not offered: the client gets the whole JSON,
    // whatever its Range header says.
    rest_test::Reply map;
    // A well-formed range and a malformed one are both ignored.
    for (const char *range : {"bytes=0-3", "nonsense"}) {
        map =
            pumped(request("GET", "/entity/Map", "Accept-Encoding: gzip, br\r\nRange: " + std::string(range) + "\r\n"));
        EXPECT_EQ(map.raw.substr(0, map.raw.find("\r\n")), "HTTP/1.1 200 OK") << range;
        EXPECT_EQ(map.body, R"({"name":"Map"})") << range;
        // {"name":"Map"} is 14 bytes, the whole body.
        EXPECT_EQ(map.header("content-length"), "14") << range;
        EXPECT_FALSE(map.has("content-encoding")) << range;
        EXPECT_FALSE(map.has("content-range")) << range;
        EXPECT_EQ(map.header("x-extra"), "1") << range;
    }

    // The cast gives all three pointers one type: &unknown and &missing are pointers to const, but
    // &map is not.
    for (const rest_test::Reply *reply : {&unknown, &missing, static_cast<const rest_test::Reply *>(&map)}) {
        EXPECT_EQ(reply->header("cache-control"), "no-store");
        // No Origin header was sent, so no CORS allow header comes back.
        EXPECT_FALSE(reply->has("access-control-allow-origin"));
        // Even the 404 replies keep the connection open.
        EXPECT_FALSE(reply->closed);
    }
}

TEST_F(Transport, KeepAliveServesPipelinedRequestsInOrder) {
    start();
    // All three requests go out in one write. Only the last asks for a close, so the connection
    // ends after the third reply.
    const std::string requests =
        request("GET", "/one") + request("PUT", "/two") + request("DELETE", "/three", "Connection: close\r\n");
    const std::string raw = whilePumping(*server_, [&] { return rest_test::roundTripAll(port_, requests); });
    std::vector<std::string> paths;
    // Splits the stream at each status line. ++at moves past the match so the next search starts
    // after it. This works because none of the echoed bodies here contain "HTTP/1.1 ".
    for (std::size_t at = 0; (at = raw.find("HTTP/1.1 ", at)) != std::string::npos; ++at) {
        const rest_test::Reply reply = rest_test::parseReply(raw.substr(at));
        paths.push_back(Json::parse(reply.body).at("method").get<std::string>() + " " +
                        Json::parse(reply.body).at("path").get<std::string>());
    }
    // The replies come back in the order the requests were sent.
    EXPECT_EQ(paths, (std::vector<std::string>{"GET /one", "PUT /two", "DELETE /three"}));
}

TEST_F(Transport, ARequestBodyIsNeverTakenForTheNextRequest) {
    start();
    // A complete request that will travel only as the PUT's body.
    const std::string hidden = request("DELETE", "/entity/Map");
    // Content-Length is the exact size of hidden, so the body is precisely that request.
    const std::string put =
        "PUT /entity/Foo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(hidden.size()) + "\r\n\r\n" + hidden;
    // A 2s close wait, because a close is expected here.
    const rest_test::Reply reply = pumped(put, 2s);
    EXPECT_EQ(reply.status, 200);
    // After this request with a body, the server is expected to end the connection.
    EXPECT_TRUE(reply.closed);
    ASSERT_EQ(seen_.size(), 1u);
    // The DELETE inside the body never reached the handler as a request of its own.
    EXPECT_EQ(seen_[0].path, "/entity/Foo");
}

TEST_F(Transport, ARequestNoPumpTakesGets503AfterTheTimeout) {
    RestServerOptions options;
    // A 200ms timeout keeps the test short.
    options.requestTimeout = 200ms;
    start(options);
    // The Origin header checks that the 503 still carries the CORS allow header.
    const rest_test::Reply reply = unpumped(request("GET", "/entity/Map", "Origin: http://localhost\r\n"));
    EXPECT_EQ(reply.raw.substr(0, reply.raw.find("\r\n")), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(reply.body, R"({"error":"world is not running"})");
    EXPECT_EQ(reply.header("access-control-allow-origin"), "http://localhost");
    // A timed-out request leaves the queue.
    EXPECT_EQ(server_->waiting(), 0u);
    // A later pump finds nothing, so a request that was already answered never reaches the
    // handler.
    server_->pump();
    EXPECT_TRUE(seen_.empty());
}

TEST_F(Transport, StopAnswersEveryWaitingRequestAndEndsTheServer) {
    RestServerOptions options;
    // A 60s timeout means the 503s below can only come from stop(), not from the timeout.
    options.requestTimeout = 60s;
    start(options);
    // An idle keep-alive connection must not hold up the stop either.
    rest_test::Connection idle(port_);
    ASSERT_EQ(whilePumping(*server_, [&] { return idle.exchange(request("GET", "/idle")).status; }), 200);

    std::vector<std::future<rest_test::Reply>> replies;
    // Four clients, each blocked on a request that no pump will serve.
    for (int i = 0; i < 4; ++i) {
        replies.push_back(
            std::async(std::launch::async, [&] { return roundTrip(port_, request("GET", "/entity/Map")); }));
    }
    while (server_->waiting() < 4) std::this_thread::yield();

    server_->stop();
    EXPECT_FALSE(server_->running());
    for (auto &reply : replies) {
        ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
        const rest_test::Reply answered = reply.get();
        EXPECT_EQ(answered.status, 503);
        EXPECT_EQ(answered.body, R"({"error":"world is not running"})");
    }
    // Once stopped, nothing listens on the port, so roundTrip is expected to throw.
    EXPECT_THROW(roundTrip(port_, request("GET", "/entity/Map")), std::runtime_error);
    // Pumping and stopping again after a stop are expected to do nothing; in particular, the
    // handler is not reached.
    server_->pump();
    server_->stop();
    // Only the /idle request ever reached the handler.
    EXPECT_EQ(seen_.size(), 1u);
}

TEST(TransportStart, ATakenPortIsReportedOnOneLineAndTheServerStaysOff) {
    // Held by a plain socket, and by another server (whose socket options must not let
    // a second one share the port).
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    // sin_port is zero from value-initialisation, so bind lets the kernel pick a port, which
    // getsockname then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length);
    const std::uint16_t taken = ntohs(address.sin_port);

    RestServerOptions options;
    options.port = taken;
    // This server asks for the port the plain socket already holds.
    RestServer first([](const HttpRequest &) { return HttpReply{}; }, options);
    // stderr is captured to check that the failure is reported as exactly one line, ending in a
    // newline and naming address:port.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(first.start());
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(message.back(), '\n');
    EXPECT_NE(message.find("127.0.0.1:" + std::to_string(taken)), std::string::npos) << message;
    EXPECT_FALSE(first.running());
    // pump and stop on a server that never started must do nothing.
    first.pump();
    first.stop();
    // The holder is closed only after the check, so the port stays taken throughout.
    close(holder);

    options.port = rest_test::freePort();
    RestServer running([](const HttpRequest &) { return HttpReply{}; }, options);
    ASSERT_TRUE(running.start());
    RestServer second([](const HttpRequest &) { return HttpReply{}; }, options);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(second.start());
    // Any report is enough here; the one-line format was already checked above.
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

// The server speaks plain HTTP on loopback: no TLS or compression library may come
// into the process with it.
TEST(TransportProcess, MapsNoTlsOrCompressionLibrary) {
    RestServerOptions options;
    options.port = rest_test::freePort();
    RestServer server([](const HttpRequest &) { return HttpReply{}; }, options);
    // start() runs before maps is read, so any library loaded on start is counted. Its result is
    // not needed for this check.
    server.start();
    // On Linux, /proc/self/maps lists each file mapped into the process, one mapping per line.
    std::ifstream maps("/proc/self/maps");
    ASSERT_TRUE(maps.good());
    std::set<std::string> mapped;
    for (std::string line; std::getline(maps, line);) {
        for (const char *library : {"libssl", "libcrypto", "libbrotli"}) {
            // Only the file name after the last '/' is kept, and the set merges a library's
            // several mappings into one entry.
            if (line.find(library) != std::string::npos) mapped.insert(line.substr(line.rfind('/') + 1));
        }
    }
    EXPECT_TRUE(mapped.empty()) << testing::PrintToString(mapped);
}

TEST(Cors, AllowsTheExplorerAndLocalPagesOnly) {
    const std::pair<const char *, bool> cases[] = {
        {"https://www.flecs.dev", true},
        {"http://localhost", true},
        {"http://localhost:3000", true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:65535", true},
        {"http://www.flecs.dev", false},
        {"https://www.flecs.dev.evil.example", false},
        {"https://www.flecs.dev:443", false},
        {"https://localhost", false},
        {"http://localhost.evil.example", false},
        {"http://localhost:", false},
        {"http://localhost:65536", false},
        {"http://localhost:080", false},
        {"http://localhost:3000/", false},
        {"http://LOCALHOST", false},
        {"http://127.0.0.2", false},
        {"http://[::1]", false},
        {"null", false},
        {"", false},
    };
    // Each failure is labelled with its origin.
    for (const auto &[origin, allowed] : cases) EXPECT_EQ(isAllowedOrigin(origin), allowed) << origin;
}

TEST_F(Transport, CorsHeadersAndRefusalsFollowTheOrigin) {
    start();
    struct Case {
        const char *origin; // null: no Origin header
        const char *method;
        int status;
        bool allowOrigin;
        bool reachesHandler;
    };
    // Without an Origin header, every method reaches the handler. An allowed origin gets the allow
    // header back. A foreign origin may GET, but gets no allow header. PUT or DELETE from a
    // foreign origin is refused with 403 before the handler runs.
    const Case cases[] = {
        {nullptr, "GET", 200, false, true},
        {nullptr, "PUT", 200, false, true},
        {"https://www.flecs.dev", "GET", 200, true, true},
        {"https://www.flecs.dev", "PUT", 200, true, true},
        {"http://localhost:8080", "DELETE", 200, true, true},
        {"http://127.0.0.1", "PUT", 200, true, true},
        {"https://evil.example", "GET", 200, false, true},
        {"https://evil.example", "PUT", 403, false, false},
        {"http://localhost.evil.example", "DELETE", 403, false, false},
        {"null", "PUT", 403, false, false},
    };
    for (const Case &c : cases) {
        seen_.clear();
        // The header line is added only when the case has an origin.
        const std::string origin = c.origin ? std::string("Origin: ") + c.origin + "\r\n" : "";
        const rest_test::Reply reply = pumped(request(c.method, "/entity/Map", origin));
        const std::string label = std::string(c.origin ? c.origin : "(none)") + " " + c.method;
        EXPECT_EQ(reply.status, c.status) << label;
        EXPECT_EQ(reply.has("access-control-allow-origin"), c.allowOrigin) << label;
        if (c.allowOrigin) {
            // The allow header echoes the request's origin exactly.
            EXPECT_EQ(reply.header("access-control-allow-origin"), c.origin) << label;
        }
        EXPECT_EQ(seen_.size(), c.reachesHandler ? 1u : 0u) << label;
        if (c.status == 403) {
            EXPECT_EQ(reply.body, R"({"error":"origin not allowed"})") << label;
        }
    }
    // Two Origin headers are not an allowed origin, whatever the first says.
    const rest_test::Reply doubled =
        pumped(request("PUT", "/entity/Map", "Origin: http://localhost\r\nOrigin: https://evil.example\r\n"));
    EXPECT_EQ(doubled.status, 403);
}

TEST_F(Transport, OptionsIsAnsweredAtOnceWithoutTheWorld) {
    start();
    struct Case {
        const char *origin;
        bool corsHeaders;
        bool allowOrigin;
    };
    // An allowed origin gets the full preflight headers plus allow-origin. No Origin gets the
    // preflight headers without allow-origin. A foreign origin gets none of them.
    const Case cases[] = {
        {"https://www.flecs.dev", true, true},
        {nullptr, true, false},
        {"https://evil.example", false, false},
    };
    for (const Case &c : cases) {
        const std::string origin = c.origin ? std::string("Origin: ") + c.origin + "\r\n" : "";
        // Unpumped: the transport answers OPTIONS by itself, without the handler.
        const rest_test::Reply reply =
            unpumped(request("OPTIONS", "/entity/Map", origin + "Access-Control-Request-Method: PUT\r\n"));
        const std::string label = c.origin ? c.origin : "(none)";
        EXPECT_EQ(reply.raw.substr(0, reply.raw.find("\r\n")), "HTTP/1.1 200 OK") << label;
        EXPECT_EQ(reply.header("content-length"), "0") << label;
        EXPECT_EQ(reply.has("access-control-allow-origin"), c.allowOrigin) << label;
        if (c.corsHeaders) {
            EXPECT_EQ(reply.header("access-control-allow-private-network"), "true") << label;
            EXPECT_EQ(reply.header("access-control-allow-methods"), "GET, PUT, DELETE, OPTIONS") << label;
            // A max-age of 600 lets a browser reuse the preflight for ten minutes.
            EXPECT_EQ(reply.header("access-control-max-age"), "600") << label;
        } else {
            EXPECT_FALSE(reply.has("access-control-allow-methods")) << label;
            EXPECT_FALSE(reply.has("access-control-allow-private-network")) << label;
        }
        // A preflight reply keeps the connection open.
        EXPECT_FALSE(reply.closed) << label;
    }
    // The handler was never called for OPTIONS.
    EXPECT_TRUE(seen_.empty());
}

// For example, parameters(3) gives "/query?p0=1&p1=1&p2=1".
std::string parameters(int count) {
    std::string query = "/query?";
    // "&" goes before every name but the first.
    for (int i = 0; i < count; ++i) query += (i ? "&p" : "p") + std::to_string(i) + "=1";
    return query;
}

// A GET of /entity/Map whose request line and headers take `size` bytes.
std::string headOfSize(std::size_t size) {
    // The X-Pad header starts with an empty value. size must be at least the length of this
    // unpadded head.
    std::string head = request("GET", "/entity/Map", "X-Pad: \r\n");
    // 7 is the length of "X-Pad: ", so the padding becomes the header's value and the head grows
    // to exactly size bytes.
    head.insert(head.find("X-Pad: ") + 7, std::string(size - head.size(), 'p'));
    return head;
}

// Only the head as a whole has a limit: one line may take nearly all of it.
TEST_F(Transport, LongLinesAreAnsweredWhileTheHeadIsWithinItsLimit) {
    start();
    struct Case {
        const char *name;
        std::string request;
        std::size_t pathLength;
    };
    // The path length is 8 for "/entity/" plus the run of 'a's, e.g. 8 + 9216 = 9224, or 11 for
    // "/entity/Map". A head of exactly 65536 bytes is still served, while 65537 is refused in the
    // next test, so the limit includes its edge.
    const Case cases[] = {
        {"request line of 9 KiB", request("GET", "/entity/" + std::string(9 * 1024, 'a')), 8 + 9 * 1024},
        {"request line of 60 KiB", request("GET", "/entity/" + std::string(60 * 1024, 'a')), 8 + 60 * 1024},
        {"header line of 9 KiB", request("GET", "/entity/Map", "X-Big: " + std::string(9 * 1024, 'h') + "\r\n"), 11},
        {"head of exactly 64 KiB", headOfSize(64 * 1024), 11},
    };
    for (const Case &c : cases) {
        seen_.clear();
        const rest_test::Reply reply = pumped(c.request);
        EXPECT_EQ(reply.status, 200) << c.name;
        // Long lines within the limit keep the connection open.
        EXPECT_FALSE(reply.closed) << c.name;
        ASSERT_EQ(seen_.size(), 1u) << c.name;
        EXPECT_EQ(seen_[0].path.size(), c.pathLength) << c.name;
    }
}

TEST_F(Transport, OversizedRequestsGetA4xxAndAClosedConnection) {
    start();
    // Each line is 12 + 7000 + 2 = 7014 bytes, 70140 in all. That is over the 65536-byte head
    // limit, although no single line is large.
    std::string manyHeaders;
    for (int i = 0; i < 10; ++i)
        manyHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(7000, 'h') + "\r\n";
    struct Case {
        const char *name;
        std::string request;
        int status;
    };
    // A request line that is too long gets 414, even when it never ends. A head that is too large
    // gets 431. An oversized chunk-size line and 65 query parameters get 400.
    const Case cases[] = {
        {"request line of 70 KiB", request("GET", "/entity/" + std::string(70 * 1024, 'a')), 414},
        {"request line without end", "GET /entity/" + std::string(200 * 1024, 'a'), 414},
        {"headers of 70 KiB", request("GET", "/entity/Map", manyHeaders), 431},
        {"header line of 70 KiB", request("GET", "/entity/Map", "X-Big: " + std::string(70 * 1024, 'h') + "\r\n"), 431},
        {"head of 64 KiB and one byte", headOfSize(64 * 1024 + 1), 431},
        {"chunk size line of 70 KiB",
         "PUT /entity/Map HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;x=" + std::string(70 * 1024, 'x'), 400},
        {"65 query parameters", request("GET", parameters(65)), 400},
    };
    for (const Case &c : cases) {
        // Unpumped, since the transport refuses all of these itself. The 2s close wait is there
        // because a close is expected.
        const rest_test::Reply reply = unpumped(c.request, 2s);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_TRUE(reply.closed) << c.name;
        ASSERT_TRUE(Json::accept(reply.body)) << c.name << ": " << reply.body;
        EXPECT_TRUE(Json::parse(reply.body).contains("error")) << c.name;
        // A reply that closes the connection must not announce keep-alive.
        EXPECT_FALSE(reply.has("keep-alive")) << c.name;
    }
    EXPECT_TRUE(seen_.empty());
    // 64 parameters are still accepted, so 65 is the first count refused.
    EXPECT_EQ(pumped(request("GET", parameters(64))).status, 200);
}

TEST_F(Transport, MalformedRequestsAndOtherMethodsGetA4xxAndAClosedConnection) {
    start();
    struct Case {
        std::string request;
        int status;
    };
    // Malformed request lines get 400: no version, HTTP/2.0, an extra token or an unknown method.
    // Known methods other than GET, PUT, DELETE and OPTIONS get 405, with Allow listing those
    // four.
    const Case cases[] = {
        {"GARBAGE\r\n\r\n", 400},
        {"\r\n\r\n", 400},
        {"GET /entity/Map\r\n\r\n", 400},
        {"GET /entity/Map HTTP/2.0\r\n\r\n", 400},
        {"GET /entity/Map HTTP/1.1 extra\r\n\r\n", 400},
        {"FOO /entity/Map HTTP/1.1\r\n\r\n", 400},
        {request("POST", "/entity/Map"), 405},
        {request("PATCH", "/entity/Map"), 405},
        {request("TRACE", "/entity/Map"), 405},
        {request("HEAD", "/entity/Map"), 405},
    };
    for (const Case &c : cases) {
        const rest_test::Reply reply = unpumped(c.request, 2s);
        EXPECT_EQ(reply.status, c.status) << c.request;
        EXPECT_TRUE(reply.closed) << c.request;
        // Refusals carry a JSON content type too.
        EXPECT_EQ(reply.header("content-type"), "application/json") << c.request;
        if (c.status == 405) {
            EXPECT_EQ(reply.header("allow"), "GET, PUT, DELETE, OPTIONS");
        }
    }
    EXPECT_TRUE(seen_.empty());
}

TEST_F(Transport, AHandlerExceptionBecomesA500) {
    // The quotes in the message must be escaped, or the body would not parse as JSON.
    handler_ = [](const HttpRequest &) -> HttpReply { throw std::runtime_error("no \"such\" thing"); };
    start();
    const rest_test::Reply reply = pumped(request("GET", "/entity/Map"));
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(Json::parse(reply.body).at("error"), "no \"such\" thing");
}

TEST_F(Transport, ServesManyKeepAliveClientsAtOnce) {
    start();
    constexpr int clients = 12;
    constexpr int requestsEach = 25;
    std::atomic<int> good{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // c is copied, so each thread has its own index; everything else is shared by reference.
        threads.emplace_back([&, c] {
            rest_test::Connection client(port_);
            for (int i = 0; i < requestsEach; ++i) {
                // A unique path per request lets each reply be matched to its own request.
                const std::string path = "/entity/c" + std::to_string(c) + "/" + std::to_string(i);
                const rest_test::Reply reply = client.exchange(request("GET", path));
                // A reply counts only if it is a 200, the connection stayed open and the echo
                // carries this request's path.
                if (reply.status == 200 && !reply.closed && Json::parse(reply.body).at("path") == path) ++good;
            }
        });
    }
    // The joining happens on another thread so this thread keeps pumping. Joining here would block
    // the pump that the clients are waiting on.
    std::thread joiner([&] {
        for (auto &thread : threads) thread.join();
        done = true;
    });
    while (!done) server_->pump();
    joiner.join();
    EXPECT_EQ(good.load(), clients * requestsEach);
    // 12 clients × 25 requests = 300 handler calls.
    EXPECT_EQ(seen_.size(), static_cast<std::size_t>(clients * requestsEach));
}

// Pairs a reply with the time from the first byte sent until the reply came or reading gave up.
struct TimedReply {
    rest_test::Reply reply;
    Clock::duration sinceFirstByte;
};

// Sends `bytes` one at a time, `interval` apart, and reads the reply, which may come
// before the last byte went.
TimedReply trickle(std::uint16_t port, const std::string &bytes, std::chrono::milliseconds interval) {
    rest_test::Connection connection(port);
    const auto first = Clock::now();
    rest_test::Reply reply;
    // Each read waits up to interval, which serves as the gap between bytes. Sending stops as soon
    // as a status arrives or the connection closes, so an early 408 ends the trickle.
    for (std::size_t i = 0; i < bytes.size() && reply.status == 0 && !reply.closed; ++i) {
        connection.send(bytes.substr(i, 1));
        reply = connection.read(interval);
    }
    // After the last byte, waits up to 5s for the reply. With no bytes at all, this is the only
    // read.
    if (reply.status == 0 && !reply.closed) reply = connection.read(5s);
    // Measured before the close check, so its extra 200ms is not counted.
    const Clock::duration took = Clock::now() - first;
    // Records whether the server ends the connection after its reply.
    if (!reply.closed) reply.closed = connection.closesWithin(200ms);
    return {reply, took};
}

TEST_F(Transport, ARequestMustArriveWholeWithinTheDeadlineFromItsFirstByte) {
    RestServerOptions options;
    // Requests get a 600ms deadline. A 1s keep-alive timeout covers the case with no bytes.
    options.limits.requestDeadline = 600ms;
    options.limits.keepAliveTimeout = 1s;
    start(options);
    const std::string get = request("GET", "/entity/Map");
    struct Case {
        const char *name;
        std::string bytes;
        std::chrono::milliseconds interval;
        int status; // 0: closed without a reply
    };
    // At 40ms a byte, the 26-byte request line alone takes over a second, past the deadline. The
    // three incomplete requests can never finish, so only the deadline ends them. With no byte
    // sent, the keep-alive timeout closes the connection without a reply.
    const Case cases[] = {
        {"trickled, whole within the deadline", get, 5ms, 200},
        {"trickled past the deadline", get, 40ms, 408},
        {"head that never ends", "GET /entity/Map HTTP/1.1\r\nHost: x\r\n", 1ms, 408},
        {"body shorter than its length", "PUT /entity/ShortBody HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", 1ms, 408},
        {"chunked body without its last chunk",
         "PUT /entity/Chunked HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", 1ms, 408},
        {"no byte at all: the keep-alive timeout", "", 1ms, 0},
    };
    for (const Case &c : cases) {
        seen_.clear();
        const TimedReply timed = whilePumping(*server_, [&] { return trickle(port_, c.bytes, c.interval); });
        const rest_test::Reply &reply = timed.reply;
        EXPECT_EQ(reply.status, c.status) << c.name;
        if (c.status == 200) {
            EXPECT_FALSE(reply.closed) << c.name;
            EXPECT_EQ(seen_.size(), 1u) << c.name;
            continue;
        }
        EXPECT_TRUE(reply.closed) << c.name;
        // Nothing of it reached the world.
        EXPECT_TRUE(seen_.empty()) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(reply.raw, "") << c.name;
            continue;
        }
        // A timeout is answered with 408, its reason phrase and a JSON error.
        EXPECT_EQ(reply.reason, "Request Timeout") << c.name;
        EXPECT_EQ(reply.body, R"({"error":"request not received in time"})") << c.name;
        // Timed from the first byte, however often more came.
        EXPECT_GE(timed.sinceFirstByte, 600ms) << c.name;
        // The upper bound leaves 3s of slack for a slow machine.
        EXPECT_LT(timed.sinceFirstByte, 600ms + 3s) << c.name;
    }
}

TEST_F(Transport, IdleAndTricklingConnectionsHoldUpNoOtherRequest) {
    start();
    // crowd.open() is expected to count 600, the two given counts added.
    const ecs_test::SlowClients crowd(port_, 500, 100);
    ASSERT_EQ(crowd.open(), 600);
    std::vector<Clock::duration> sinceFrame;
    for (int i = 0; i < 5; ++i) {
        rest_test::Connection client(port_);
        client.send(request("GET", "/entity/Map"));
        // It reaches the world's queue while all those before it are still open.
        const auto limit = Clock::now() + 5s;
        while (server_->waiting() == 0 && Clock::now() < limit) std::this_thread::sleep_for(1ms);
        // Exactly this one request is queued, not any request from the crowd.
        ASSERT_EQ(server_->waiting(), 1u) << "request " << i;
        // Times from the pump to the moment the reply arrives.
        const auto frame = Clock::now();
        server_->pump();
        const rest_test::Reply reply = client.read(5s);
        sinceFrame.push_back(Clock::now() - frame);
        EXPECT_EQ(reply.status, 200) << "request " << i;
    }
    // Answered with the frame that took it; the median leaves room for a busy machine.
    std::ranges::sort(sinceFrame);
    // With five samples, index 2 is the median, and it must be within 10ms.
    EXPECT_LE(sinceFrame[sinceFrame.size() / 2], 10ms);
    // All of the crowd's connections stay open, and none had to be opened again.
    EXPECT_EQ(crowd.open(), 600);
    EXPECT_EQ(crowd.reopened(), 0);

    // Nor do they hold up the stop.
    const auto stopping = Clock::now();
    server_->stop();
    // Stopping with 600 slow connections open still takes under 2s.
    EXPECT_LT(Clock::now() - stopping, 2s);
}

TEST_F(Transport, AtMostAThousandConnectionsAreOpenAndOneMoreIsRefusedAtOnce) {
    start();
    std::vector<std::unique_ptr<rest_test::Connection>> open;
    // 1000 connections, exactly the limit.
    for (int i = 0; i < 1000; ++i) open.push_back(std::make_unique<rest_test::Connection>(port_));
    // Connections are accepted in order, so once the last is served all are open.
    const auto served = [&](rest_test::Connection &connection) {
        return whilePumping(*server_, [&] { return connection.exchange(request("GET", "/entity/Map")); });
    };
    // Serving the last one proves that all of them were accepted.
    ASSERT_EQ(served(*open.back()).status, 200);

    // A 1001st connection is closed by the server without waiting for a request.
    rest_test::Connection refused(port_);
    EXPECT_TRUE(refused.closesWithin(2s));
    // The first of the thousand is still served and kept open.
    const rest_test::Reply first = served(*open.front());
    EXPECT_EQ(first.status, 200);
    EXPECT_FALSE(first.closed);

    // A connection that ends makes room for another.
    open.pop_back();
    rest_test::Reply next;
    // A new connection is tried until one is served or 5s pass, because the server may notice the
    // freed slot only after a while.
    for (const auto limit = Clock::now() + 5s; next.status != 200 && Clock::now() < limit;) {
        rest_test::Connection another(port_);
        next = served(another);
    }
    EXPECT_EQ(next.status, 200);
}

} // namespace
