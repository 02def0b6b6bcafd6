#pragma once
// What one client may cost the REST server. A connection that is idle or still sending
// holds no thread, only these bounds on its time and bytes.

#include <chrono>
#include <cstddef>

namespace ecs::rest {

struct TransportLimits {
    // Request line plus headers; a single line may take all of it.
    std::size_t maxHeadBytes = 64 * 1024;
    // The routes read no body, so a body is only received and dropped; a longer one is
    // refused rather than received for nothing.
    std::size_t maxBodyBytes = 1024 * 1024;
    std::size_t maxQueryParameters = 64;
    // From a request's first byte to its last; a client trickling its request in
    // holds a connection for no longer than this.
    std::chrono::milliseconds requestDeadline{10000};
    std::chrono::milliseconds writeTimeout{5000};
    // How long a connection may sit between requests (and before its first).
    std::chrono::seconds keepAliveTimeout{5};
    std::size_t keepAliveMaxRequests = 1000;
    // Connections open at once; one more is closed as soon as it is accepted.
    std::size_t maxConnections = 1000;
};

} // namespace ecs::rest
