#pragma once
// A request target as the routes read it: the path and the query parameters, each
// percent-decoded.

#include <string>
#include <string_view>
#include <vector>

#include "http_message.h"

namespace ecs::rest {

// "%XX" becomes that byte; a '%' without two hex digits after it stays as it is. With
// `plusIsSpace` (query text, as forms encode it) '+' becomes a space.
std::string percentDecoded(std::string_view text, bool plusIsSpace);

// The path before '?' ('+' stays '+') and the parameters after it, split at '&' only
// (a value may hold '=', as in "expr=$this==x"), without empty items, stably sorted by
// name.
void splitTarget(std::string_view target, std::string &path, std::vector<NameValue> &params);

} // namespace ecs::rest
