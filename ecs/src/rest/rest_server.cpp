#include "rest_server.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace ecs::rest {
namespace {

HttpReply unavailable() {
    HttpReply reply = errorReply(503, "world is not running");
    reply.reason = "Service Unavailable";
    return reply;
}

} // namespace

RestServer::RestServer(Handler handler, RestServerOptions options)
    : handler_(std::move(handler)), requestTimeout_(options.requestTimeout),
      address_(options.address.empty() ? "127.0.0.1" : std::move(options.address)),
      port_(options.port == 0 ? kDefaultPort : options.port),
      frontEnd_(std::make_unique<HttpFrontEnd>([this](HttpRequest &&request) { return await(std::move(request)); },
                                               options.limits)) {}

RestServer::~RestServer() { stop(); }

bool RestServer::start() {
    if (running_) return true;
    errno = 0;
    if (!frontEnd_->bind(address_, port_)) {
        const int error = errno;
        std::fprintf(stderr, "REST server: cannot listen on %s:%u (%s); running without REST\n", address_.c_str(),
                     static_cast<unsigned>(port_), error != 0 ? std::strerror(error) : "address not available");
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        accepting_ = true;
    }
    listener_ = std::thread([this] {
        frontEnd_->listen_after_bind();
        listenerEnded_.store(true);
    });
    // The library's stop() does nothing until its accept loop runs, so stop() must not
    // be able to overtake it.
    while (!frontEnd_->is_running() && !listenerEnded_.load()) std::this_thread::yield();
    running_ = true;
    return true;
}

void RestServer::stop() {
    {
        const std::lock_guard lock(mutex_);
        accepting_ = false;
        for (Pending *pending : queue_) {
            pending->reply = unavailable();
            pending->state = State::Done;
            pending->wake->notify_one();
        }
        queue_.clear();
        queued_.store(0, std::memory_order_release);
    }
    if (!running_) return;
    frontEnd_->interrupt();
    frontEnd_->stop();
    listener_.join();
    running_ = false;
}

void RestServer::pump() {
    if (queued_.load(std::memory_order_acquire) == 0 || pumping_) return;
    pumping_ = true;
    {
        const std::lock_guard lock(mutex_);
        batch_.swap(queue_);
        queued_.store(0, std::memory_order_release);
        for (Pending *pending : batch_) pending->state = State::Taken;
    }
    // A taken request's waiter no longer times out, so its reply can be built without
    // the lock while new requests queue up for the next pump().
    for (Pending *pending : batch_) pending->reply = handle(pending->request);
    {
        const std::lock_guard lock(mutex_);
        for (Pending *pending : batch_) {
            wakes_.push_back(pending->wake);
            pending->state = State::Done; // from here on the waiter may return at any time
        }
    }
    // Outside the lock, so that a woken waiter does not block on it at once and make
    // this thread pay a second wake-up to hand it over.
    for (std::condition_variable *wake : wakes_) wake->notify_one();
    wakes_.clear();
    batch_.clear();
    pumping_ = false;
}

HttpReply RestServer::await(HttpRequest &&request) {
    // A thread waits for one request at a time. Its condition variable lives as long as
    // the thread, which stop() joins only after the last pump() has returned.
    thread_local std::condition_variable wake;
    Pending pending;
    pending.request = std::move(request);
    pending.wake = &wake;
    std::unique_lock lock(mutex_);
    if (!accepting_) return unavailable();
    queue_.push_back(&pending);
    queued_.store(queue_.size(), std::memory_order_release);
    const bool taken = wake.wait_for(lock, requestTimeout_, [&] { return pending.state != State::Queued; });
    if (!taken) {
        std::erase(queue_, &pending);
        queued_.store(queue_.size(), std::memory_order_release);
        return unavailable();
    }
    wake.wait(lock, [&] { return pending.state == State::Done; });
    return std::move(pending.reply);
}

HttpReply RestServer::handle(const HttpRequest &request) {
    try {
        return handler_(request);
    } catch (const std::exception &error) {
        HttpReply reply = errorReply(500, error.what());
        reply.reason = "Internal Server Error";
        return reply;
    } catch (...) {
        HttpReply reply = errorReply(500, "internal error");
        reply.reason = "Internal Server Error";
        return reply;
    }
}

} // namespace ecs::rest
