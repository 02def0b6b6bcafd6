/*
 * Turns a raw request target into a percent-decoded path and a list of decoded query name/value
 * pairs. splitTarget cuts at the first '?' and decodes the path with '+' kept literal. It then
 * splits the query at '&' and decodes both sides of each item with '+' read as a space.
 */
#include "request_target.h"

#include <algorithm>

namespace ecs::rest {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Needs two characters after the '%': "%41" gives 4*16+1 = 65, while a trailing "%4" or
        // "%G1" is copied through unchanged.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

void splitTarget(std::string_view target, std::string &path, std::vector<NameValue> &params) {
    const std::size_t question = target.find('?');
    path = percentDecoded(target.substr(0, question), false);
    params.clear();
    if (question == std::string_view::npos) return;
    const std::string_view query = target.substr(question + 1);
    // The '<=' lets the item after the last '&' be read, so "a=1&&b" gives "a"="1" and "b"="" and
    // skips the empty middle item.
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        if (!item.empty()) {
            const std::size_t equals = item.find('=');
            const std::string_view value =
                equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
            params.emplace_back(percentDecoded(item.substr(0, equals), true), percentDecoded(value, true));
        }
        start = end + 1;
    }
    std::ranges::stable_sort(params, {}, &NameValue::first);
}

} // namespace ecs::rest
