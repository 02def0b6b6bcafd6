#pragma once
// Reads one request off the front of a connection's input, however the input is cut
// into chunks: the head once it is whole, then the body, which the routes do not read
// and which is only counted and dropped.
//
// The head ends at the first empty line. It is handed to the HTTP parser only when
// whole, so where the input was cut never changes the outcome, and a request line
// or a header line may take the whole head limit.

#include <cstddef>
#include <memory>
#include <string>

#include "http_message.h"
#include "transport_limits.h"

namespace ecs::rest {

class RequestParser {
public:
    enum class Result { NeedMore, Complete, Failed };

    explicit RequestParser(const TransportLimits &limits);
    ~RequestParser();
    RequestParser(const RequestParser &) = delete;
    RequestParser &operator=(const RequestParser &) = delete;

    // Takes from the front of `input` what belongs to this request and leaves the rest.
    Result parse(std::string &input);
    // After Failed: 400, or 413 for a body, 414 for a request line, 431 for headers
    // over their limit.
    int failureStatus() const { return failureStatus_; }

    // Once the head is parsed:
    bool headParsed() const { return headParsed_; }
    // The client waits for "100 Continue" before it sends the body. Read once.
    bool takeContinueDue();
    bool declaresBody() const;
    // HTTP/1.1 without "Connection: close". HTTP/1.0 connections end after one reply.
    bool keepAlive() const;

    // After Complete: the request, decoded.
    HttpRequest takeRequest();

private:
    class Wire;

    Result fail(int status);
    Result parseHead(std::string &input);
    Result parseBody(std::string &input);
    // Where the head ends in `input` (just after its empty line), or 0 while it has
    // not ended within the limit.
    std::size_t headEnd(const std::string &input);

    const TransportLimits &limits_;
    std::unique_ptr<Wire> wire_;
    std::size_t scanned_ = 0; // input bytes known not to start the head's empty line
    bool headParsed_ = false;
    bool continueDue_ = false;
    int failureStatus_ = 0;
};

} // namespace ecs::rest
