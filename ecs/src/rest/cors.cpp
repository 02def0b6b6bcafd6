/*
 * Decides whether a browser origin gets CORS access. It must be one exact remote site, or a local
 * http host followed by nothing or by a valid port.
 */
#include "cors.h"

#include <array>

namespace ecs::rest {
namespace {

// Accepts an empty rest, or ':' followed by one to five digits with no leading zero and a value of
// at most 65535. So ":8080" passes, while ":080", ":" and ":65536" fail.
bool isPortSuffix(std::string_view rest) {
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    rest.remove_prefix(1);
    if (rest.empty() || rest.size() > 5 || rest.front() == '0') return false;
    unsigned port = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    return port <= 65535;
}

} // namespace

bool isAllowedOrigin(std::string_view origin) {
    if (origin == "https://www.flecs.dev") return true;
    static constexpr std::array<std::string_view, 2> localHosts = {"http://localhost", "http://127.0.0.1"};
    for (std::string_view host : localHosts) {
        if (origin.starts_with(host) && isPortSuffix(origin.substr(host.size()))) return true;
    }
    return false;
}

} // namespace ecs::rest
