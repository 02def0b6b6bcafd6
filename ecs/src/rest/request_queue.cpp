/*
 * Keeps the waiting requests in a mutex-guarded vector. After every change, size_ is stored again
 * under the lock, so size() can be read from another thread without taking the mutex. push
 * succeeds only between open() and close(), and close() empties the queue and returns the tickets
 * it dropped.
 */
#include "request_queue.h"

#include <algorithm>

namespace ecs::rest {

void RequestQueue::open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
}

bool RequestQueue::push(Ticket ticket, HttpRequest &&request) {
    const std::lock_guard lock(mutex_);
    if (!open_) return false;
    waiting_.push_back({ticket, std::move(request)});
    // The release store pairs with the acquire load in size().
    size_.store(waiting_.size(), std::memory_order_release);
    return true;
}

bool RequestQueue::withdraw(Ticket ticket) {
    const std::lock_guard lock(mutex_);
    // Linear search; only the first request with this ticket is removed.
    const auto found = std::ranges::find(waiting_, ticket, &WaitingRequest::ticket);
    if (found == waiting_.end()) return false;
    waiting_.erase(found);
    size_.store(waiting_.size(), std::memory_order_release);
    return true;
}

void RequestQueue::takeAll(std::vector<WaitingRequest> &into) {
    const std::lock_guard lock(mutex_);
    // A swap: whatever `into` held ends up in the queue, which is why it must be empty before the
    // call.
    into.swap(waiting_);
    size_.store(0, std::memory_order_release);
}

std::vector<Ticket> RequestQueue::close() {
    const std::lock_guard lock(mutex_);
    open_ = false;
    std::vector<Ticket> tickets;
    tickets.reserve(waiting_.size());
    for (const WaitingRequest &waiting : waiting_) tickets.push_back(waiting.ticket);
    waiting_.clear();
    size_.store(0, std::memory_order_release);
    return tickets;
}

} // namespace ecs::rest
