#include "rest_server.h"

#include <cstdio>
#include <exception>

#include "reply_writer.h"
#include "socket_server.h"

namespace ecs::rest {

RestServer::RestServer(Handler handler, RestServerOptions options)
    : handler_(std::move(handler)), requestTimeout_(options.requestTimeout), limits_(options.limits),
      address_(options.address.empty() ? "127.0.0.1" : std::move(options.address)),
      port_(options.port == 0 ? kDefaultPort : options.port) {}

RestServer::~RestServer() { stop(); }

bool RestServer::start() {
    if (running_) return true;
    auto sockets = std::make_unique<SocketServer>(limits_, requestTimeout_, queue_);
    std::string error;
    if (!sockets->listen(address_, port_, error)) {
        std::fprintf(stderr, "REST server: cannot listen on %s:%u (%s); running without REST\n", address_.c_str(),
                     static_cast<unsigned>(port_), error.c_str());
        return false;
    }
    queue_.open();
    sockets_ = std::move(sockets);
    sockets_->start();
    running_ = true;
    return true;
}

void RestServer::stop() {
    std::vector<Ticket> unanswered = queue_.close();
    if (!running_) return;
    sockets_->stop(std::move(unanswered));
    sockets_.reset();
    running_ = false;
}

void RestServer::pump() {
    if (queue_.size() == 0 || pumping_) return;
    pumping_ = true;
    queue_.takeAll(batch_);
    // A taken request no longer times out, so its reply can be built while new
    // requests queue up for the next pump().
    std::vector<Answer> answers;
    answers.reserve(batch_.size());
    for (WaitingRequest &waiting : batch_) answers.push_back({waiting.ticket, handle(waiting.request)});
    batch_.clear();
    // One hand-over, and so one wake-up of the I/O thread, for all of them.
    sockets_->deliver(std::move(answers));
    pumping_ = false;
}

HttpReply RestServer::handle(const HttpRequest &request) {
    try {
        return handler_(request);
    } catch (const std::exception &error) {
        return transportReply(500, error.what(), false);
    } catch (...) {
        return transportReply(500, "internal error", false);
    }
}

} // namespace ecs::rest
