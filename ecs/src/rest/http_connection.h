#pragma once
// One client's HTTP/1.1 conversation, without the socket: the bytes it sends go in,
// complete requests come out one at a time for the world, their replies go back in,
// and the bytes to send come out in request order. The transport's own answers
// (request_rules.h) and its refusals of bad input are given here, so the server on
// its sockets and the fuzz targets without any run exactly this code.
//
//   connection.receive(bytes);                 // or receiveEnd() when the client stops
//   switch (connection.advance()) {
//   case Next::NeedInput: ...                  // wait for more, within the deadlines
//   case Next::Dispatch: ... connection.takeRequest() ... later connection.reply(r);
//   case Next::Busy: ...                       // a taken request has no reply yet
//   case Next::Close: ...                      // send output(), then close
//   }
//   send(connection.output()); connection.output().clear();
//
// A request is taken only after the one before it is answered, so pipelined requests
// are answered in order and a client cannot have more than one waiting in the world.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "http_message.h"
#include "transport_limits.h"

namespace ecs::rest {

class RequestParser;

class HttpConnection {
public:
    enum class Next { NeedInput, Dispatch, Busy, Close };

    explicit HttpConnection(const TransportLimits &limits);
    ~HttpConnection();
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    void receive(std::string_view bytes);
    // The client sends no more; what it sent whole is still answered.
    void receiveEnd();
    // Parses what has arrived as far as it goes, answering what the transport answers
    // itself into output().
    Next advance();
    // After Dispatch: the request for the world. The connection is Busy until reply().
    HttpRequest takeRequest();
    void reply(HttpReply reply);
    // The deadline of the request being received (or of the wait for one) passed:
    // part of a request gets 408, an idle connection just ends.
    void expire();

    // Some of a request has arrived, but not all of it.
    bool midRequest() const;
    // Bytes to send, in order; the caller removes what it sent.
    std::string &output() { return output_; }

private:
    enum class State { Reading, Ready, Busy, Closing };

    // Parses the next request; false when it is not all there yet.
    bool readRequest();
    void answer(const HttpReply &reply);

    const TransportLimits &limits_;
    std::string keepAlive_; // the Keep-Alive header's value
    std::string input_;
    std::string output_;
    std::unique_ptr<RequestParser> parser_;
    State state_ = State::Reading;
    bool inputEnded_ = false;
    std::size_t served_ = 0;

    // The request being answered.
    HttpRequest request_;
    std::string allowOrigin_;
    bool closeAfter_ = false;
};

} // namespace ecs::rest
