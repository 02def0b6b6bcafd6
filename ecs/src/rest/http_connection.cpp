/*
 * Runs one client's HTTP/1.1 exchange as a state machine. Bytes collect in input_, and a
 * RequestParser created for each request consumes them. Each complete request is either answered
 * by the transport itself or handed out for dispatch. A complete request moves the state from
 * Reading to Ready, takeRequest makes it Busy, and reply() sends it back to Reading or on to
 * Closing. Every reply, the transport's or the world's, goes through answer(), which appends the
 * reply text to output_ and picks the next state.
 */
#include "http_connection.h"

#include <utility>

#include "reply_writer.h"
#include "request_parser.h"
#include "request_rules.h"

namespace ecs::rest {
namespace {

std::string_view failureMessage(int status) {
    switch (status) {
    case 413: return "request body too large";
    case 414: return "request line too long";
    case 431: return "request headers too large";
    default: return "malformed request";
    }
}

} // namespace

// The Keep-Alive value is built once. For example, a timeout count of 5 and a limit of 100 give
// "timeout=5, max=100".
HttpConnection::HttpConnection(const TransportLimits &limits)
    : limits_(limits), keepAlive_("timeout=" + std::to_string(limits.keepAliveTimeout.count()) +
                                  ", max=" + std::to_string(limits.keepAliveMaxRequests)) {}

HttpConnection::~HttpConnection() = default;

void HttpConnection::receive(std::string_view bytes) {
    // Once the connection is ending, what the client still sends is not read.
    if (state_ != State::Closing && !inputEnded_) input_.append(bytes);
}

void HttpConnection::receiveEnd() { inputEnded_ = true; }

bool HttpConnection::midRequest() const { return state_ == State::Reading && (parser_ || !input_.empty()); }

// The parser survives across calls while a request is incomplete, so parsing resumes when more
// bytes arrive. It is dropped once a request completes or fails, so the next request starts fresh.
bool HttpConnection::readRequest() {
    if (!parser_) parser_ = std::make_unique<RequestParser>(limits_);
    const RequestParser::Result result = parser_->parse(input_);
    // Whatever continue text the parser marks as due is appended before any reply to this request,
    // so it reaches the client first.
    if (parser_->takeContinueDue()) output_ += kContinueText;
    if (result == RequestParser::Result::Failed) {
        const int status = parser_->failureStatus();
        parser_.reset();
        answer(transportReply(status, failureMessage(status), true));
        return false;
    }
    if (result == RequestParser::Result::NeedMore) {
        // The client ended its side in the middle of a request.
        if (inputEnded_) {
            parser_.reset();
            answer(transportReply(400, "malformed request", true));
        }
        return false;
    }
    request_ = parser_->takeRequest();
    allowOrigin_ = allowedOrigin(request_);
    // The body was dropped, but a request with one is no request these routes expect:
    // nothing after it on the connection is worth reading.
    ++served_;
    // served_ counts completed requests. With a limit of 100, the hundredth request's reply closes
    // the connection.
    closeAfter_ = !parser_->keepAlive() || parser_->declaresBody() || served_ >= limits_.keepAliveMaxRequests;
    parser_.reset();
    return true;
}

HttpConnection::Next HttpConnection::advance() {
    while (state_ == State::Reading) {
        if (!parser_ && input_.empty()) {
            if (!inputEnded_) return Next::NeedInput;
            state_ = State::Closing;
            break;
        }
        if (!readRequest()) {
            // The state is still Reading only when more bytes are needed. A failed or truncated
            // request was answered with a closing reply, which set Closing.
            if (state_ == State::Reading) return Next::NeedInput;
            break;
        }
        // The loop keeps going after a transport answer, so one advance() call answers every
        // pipelined request the transport handles itself.
        if (const std::optional<HttpReply> own = transportAnswer(request_, limits_)) {
            answer(*own);
        } else {
            state_ = State::Ready;
        }
    }
    switch (state_) {
    case State::Ready: return Next::Dispatch;
    case State::Busy: return Next::Busy;
    default: return Next::Close;
    }
}

HttpRequest HttpConnection::takeRequest() {
    state_ = State::Busy;
    return std::move(request_);
}

void HttpConnection::reply(HttpReply reply) {
    // A reply is dropped unless a request was taken and not yet answered.
    if (state_ == State::Busy) answer(reply);
}

void HttpConnection::expire() {
    // Only a connection that is waiting on the client expires. A Ready or Busy connection keeps
    // its request.
    if (state_ != State::Reading) return;
    if (midRequest()) {
        parser_.reset();
        answer(transportReply(408, "request not received in time", true));
    }
    state_ = State::Closing;
}

void HttpConnection::answer(const HttpReply &reply) {
    closeAfter_ = closeAfter_ || reply.closeConnection;
    // A closing reply carries no Keep-Alive value. allowOrigin_ and closeAfter_ are reset
    // afterwards, so they apply to this reply only.
    output_ += replyText(reply, allowOrigin_, closeAfter_ ? std::string_view() : std::string_view(keepAlive_));
    state_ = closeAfter_ ? State::Closing : State::Reading;
    allowOrigin_.clear();
    closeAfter_ = false;
}

} // namespace ecs::rest
