#pragma once
// The requests waiting for the world, between the server's I/O thread and the thread
// that owns the world. A request is known by its ticket (its connection's, which has
// at most one request waiting); while it is in the queue it can still be withdrawn,
// once taken it will be answered.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "http_message.h"

namespace ecs::rest {

using Ticket = std::uint64_t;

struct WaitingRequest {
    Ticket ticket;
    HttpRequest request;
};

struct Answer {
    Ticket ticket;
    HttpReply reply;
};

class RequestQueue {
public:
    // Takes requests from now on.
    void open();
    // False when the queue is closed: the request gets no world.
    bool push(Ticket ticket, HttpRequest &&request);
    // True when the request was still waiting and is no longer: no one will answer it.
    bool withdraw(Ticket ticket);
    // Moves every waiting request into `into` (empty before), leaving the queue empty.
    void takeAll(std::vector<WaitingRequest> &into);
    // Stops taking requests and hands back the tickets of those still waiting.
    std::vector<Ticket> close();

    // Requests waiting now; cheap enough to ask every frame.
    std::size_t size() const { return size_.load(std::memory_order_acquire); }

private:
    mutable std::mutex mutex_;
    bool open_ = false;
    std::vector<WaitingRequest> waiting_;
    std::atomic<std::size_t> size_{0};
};

} // namespace ecs::rest
