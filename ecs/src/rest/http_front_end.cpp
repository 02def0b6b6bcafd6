#include "http_front_end.h"

#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "cors.h"
#include "json_text.h"
#include "request_stream.h"
#include "socket_channel.h"

namespace ecs::rest {
namespace {

// What the HTTP library's callbacks need to know about the connection they serve.
// They run synchronously inside serveConnection on the connection's own thread.
struct ConnectionState {
    RequestStream *stream = nullptr;
    bool routed = false;     // the request was parsed and reached route()
    bool closeAfter = false; // end the connection after this reply
};

thread_local ConnectionState *currentConnection = nullptr;

class CurrentConnection {
public:
    explicit CurrentConnection(ConnectionState &state) { currentConnection = &state; }
    ~CurrentConnection() { currentConnection = nullptr; }
    CurrentConnection(const CurrentConnection &) = delete;
    CurrentConnection &operator=(const CurrentConnection &) = delete;
};

constexpr std::string_view kAllowedMethods = "GET, PUT, DELETE, OPTIONS";

// Names the library adds to a request's headers for its own use.
bool isLibraryHeader(const std::string &name) {
    static constexpr std::array<const char *, 4> names = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
    return std::ranges::any_of(names, [&](const char *n) { return strcasecmp(n, name.c_str()) == 0; });
}

// The routes take no request body, so the library never reads one; a connection
// whose request declared a body is closed after the reply so that the unread body
// is never taken for the next request.
bool declaresBody(const httplib::Request &request) {
    if (request.has_header("Transfer-Encoding")) return true;
    const std::size_t lengths = request.get_header_value_count("Content-Length");
    return lengths > 1 || (lengths == 1 && request.get_header_value("Content-Length") != "0");
}

HttpReply transportError(int status, std::string_view message, std::string reason) {
    HttpReply reply = errorReply(status, message);
    reply.reason = std::move(reason);
    return reply;
}

HttpReply preflight(bool withCorsHeaders) {
    HttpReply reply;
    reply.contentType.clear();
    if (withCorsHeaders) {
        reply.headers = {{"Access-Control-Allow-Private-Network", "true"},
                         {"Access-Control-Allow-Methods", std::string(kAllowedMethods)},
                         {"Access-Control-Max-Age", "600"}};
    }
    return reply;
}

std::string_view unroutedMessage(int status) {
    switch (status) {
    case 414: return "request line too long";
    case 431: return "request headers too large";
    default: return "malformed request";
    }
}

// A reply the library cannot write itself: the request line was cut off before its
// end, so the library has no request to answer.
std::string limitReply(int status) {
    const std::string body = errorJson(unroutedMessage(status));
    const char *reason = status == 414 ? "URI Too Long" : "Request Header Fields Too Large";
    std::string reply = "HTTP/1.1 " + std::to_string(status) + ' ' + reason;
    reply += "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size());
    reply += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    return reply + body;
}

// The query parameters of the request target. The library drops what follows a second
// '=' in a value ("expr=$this==x" would lose its comparison), so values are read up to
// the next '&' here; names and values are percent-decoded, '+' as a space.
std::vector<NameValue> queryParameters(const std::string &target) {
    std::vector<NameValue> params;
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return params;
    const std::string_view query = std::string_view(target).substr(question + 1);
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        if (!item.empty()) {
            const std::size_t equals = item.find('=');
            const std::string name(item.substr(0, equals));
            const std::string value(equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1));
            params.emplace_back(httplib::detail::decode_url(name, true), httplib::detail::decode_url(value, true));
        }
        start = end + 1;
    }
    std::ranges::stable_sort(params, {}, &NameValue::first);
    return params;
}

HttpRequest toHttpRequest(const httplib::Request &request) {
    HttpRequest out;
    out.method = request.method;
    out.path = request.path;
    out.params = queryParameters(request.target);
    for (const auto &header : request.headers) {
        if (!isLibraryHeader(header.first)) out.headers.push_back(header);
    }
    return out;
}

} // namespace

HttpFrontEnd::HttpFrontEnd(Dispatch dispatch, TransportLimits limits)
    : dispatch_(std::move(dispatch)), limits_(limits), stopDescriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // The library's default options add SO_REUSEPORT, which would let a second server
    // bind the same port and quietly take a share of its connections; a taken port
    // must fail instead.
    set_socket_options([](socket_t sock) {
        int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    set_keep_alive_max_count(limits_.keepAliveMaxRequests);
    set_keep_alive_timeout(limits_.keepAliveTimeout.count());
    set_read_timeout(limits_.readTimeout);
    set_write_timeout(limits_.writeTimeout);
    const std::size_t threads = std::max<std::size_t>(limits_.threads, 1);
    // The library owns and deletes the queue it gets from this factory.
    new_task_queue = [threads] { return new httplib::ThreadPool(threads); };

    set_pre_routing_handler(
        [this](const httplib::Request &request, httplib::Response &response) { return route(request, response); });
    set_error_handler(HandlerWithResponse([this](const httplib::Request &request, httplib::Response &response) {
        return answerUnrouted(request, response);
    }));
    set_exception_handler([](const httplib::Request &, httplib::Response &response, std::exception_ptr) {
        response.status = 500;
        response.set_content(errorJson("internal error"), "application/json");
        if (currentConnection != nullptr) currentConnection->closeAfter = true;
    });
    set_post_routing_handler(
        [this](const httplib::Request &, httplib::Response &response) { finishHeaders(response); });
}

HttpFrontEnd::~HttpFrontEnd() {
    if (stopDescriptor_ >= 0) close(stopDescriptor_);
}

bool HttpFrontEnd::bind(const std::string &host, int port) {
    if (!bind_to_port(host, port)) return false;
    // The library listens with a backlog of 5: a burst of new connections (a browser
    // opens several at once) would overflow it and wait a second for a SYN retry.
    ::listen(svr_sock_, SOMAXCONN);
    return true;
}

void HttpFrontEnd::interrupt() {
    interrupted_.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stopDescriptor_, &one, sizeof one);
}

bool HttpFrontEnd::process_and_close_socket(socket_t sock) {
    SocketChannel channel(sock, stopDescriptor_, limits_.readTimeout, limits_.writeTimeout);
    serveConnection(channel);
    return true;
}

void HttpFrontEnd::serveConnection(ByteChannel &channel) {
    // Replies are small JSON documents for a local client: partial and compressed
    // replies would only change the wire format.
    static const std::function<void(httplib::Request &)> prepare = [](httplib::Request &request) {
        request.ranges.clear();
        request.headers.erase("Accept-Encoding");
    };
    RequestStream stream(channel, limits_.maxHeadBytes);
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(limits_.keepAliveTimeout);
    bool discardInput = false;
    for (std::size_t served = 0; !interrupted_.load();) {
        if (!stream.waitForRequest(idle)) break;
        ConnectionState state{&stream};
        const CurrentConnection current(state);
        stream.beginRequest();
        const bool last = ++served >= limits_.keepAliveMaxRequests;
        bool clientAskedToClose = false;
        const bool written = process_request(stream, last, clientAskedToClose, prepare);
        const int limitStatus = stream.headLimitStatus();
        if (limitStatus != 0 && !stream.responded()) {
            const std::string reply = limitReply(limitStatus);
            channel.send(reply.data(), reply.size());
        }
        if (limitStatus != 0 || !state.routed || state.closeAfter) {
            discardInput = true;
            break;
        }
        if (!written || clientAskedToClose || last) break;
    }
    channel.finish(discardInput);
}

HttpFrontEnd::HandlerResponse HttpFrontEnd::route(const httplib::Request &request, httplib::Response &response) {
    ConnectionState &state = *currentConnection;
    state.routed = true;
    if (declaresBody(request)) state.closeAfter = true;

    const std::string origin = request.get_header_value("Origin");
    const std::size_t origins = request.get_header_value_count("Origin");
    const bool corsAllowed = origins == 1 && isAllowedOrigin(origin);
    const bool foreignOrigin = origins > 0 && !corsAllowed;
    const bool changesWorld = request.method == "PUT" || request.method == "DELETE";

    HttpReply reply;
    if (request.params.size() > limits_.maxQueryParameters) {
        state.closeAfter = true;
        reply = transportError(400, "too many query parameters", "Bad Request");
    } else if (request.method == "OPTIONS") {
        reply = preflight(!foreignOrigin);
    } else if (request.method != "GET" && !changesWorld) {
        state.closeAfter = true;
        reply = transportError(405, "method not allowed", "Method Not Allowed");
        reply.headers.emplace_back("Allow", std::string(kAllowedMethods));
    } else if (foreignOrigin && changesWorld) {
        reply = transportError(403, "origin not allowed", "Forbidden");
    } else {
        reply = dispatch_(toHttpRequest(request));
    }
    if (reply.closeConnection) state.closeAfter = true;

    response.status = reply.status;
    state.stream->setReason(reply.reason.empty() ? "OK" : std::move(reply.reason));
    if (!reply.contentType.empty()) response.set_header("Content-Type", reply.contentType);
    response.body = std::move(reply.body);
    response.set_header("Cache-Control", "no-store");
    if (corsAllowed) response.set_header("Access-Control-Allow-Origin", origin);
    for (const auto &[name, value] : reply.headers) response.set_header(name, value);
    return HandlerResponse::Handled;
}

HttpFrontEnd::HandlerResponse HttpFrontEnd::answerUnrouted(const httplib::Request &, httplib::Response &response) {
    // Replies of route() pass through here too (the library calls this for every
    // status from 400 on) and are left as they are.
    ConnectionState *state = currentConnection;
    if (state == nullptr || state->routed) return HandlerResponse::Unhandled;
    state->closeAfter = true;
    if (const int limitStatus = state->stream->headLimitStatus(); limitStatus != 0) {
        response.status = limitStatus;
    }
    response.set_content(errorJson(unroutedMessage(response.status)), "application/json");
    response.set_header("Cache-Control", "no-store");
    return HandlerResponse::Handled;
}

void HttpFrontEnd::finishHeaders(httplib::Response &response) {
    const ConnectionState *state = currentConnection;
    if (state == nullptr || !state->closeAfter) return;
    response.headers.erase("Keep-Alive");
    if (!response.has_header("Connection")) response.set_header("Connection", "close");
}

} // namespace ecs::rest
