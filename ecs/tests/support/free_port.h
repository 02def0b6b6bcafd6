// A loopback port for a server under test.
#pragma once

#include <cstdint>

namespace ecs_test {

// A port no one listens on right now, from the kernel's ephemeral range. Another
// process may take it before the caller binds it, so callers retry on failure.
std::uint16_t freePort();

} // namespace ecs_test
