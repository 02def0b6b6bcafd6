/*
 * Helpers for the REST tests: substitute() puts one world's ids into expected text, and
 * percentEncoded() turns a parameter into URL form.
 */
#include "rest_world_fixture.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace rest_test {

std::string substitute(std::string text, const std::map<std::string, std::string> &vars) {
    // Longest names first, so "$UNITID" is not read as "$UNIT" followed by "ID".
    std::vector<std::pair<std::string, std::string>> ordered(vars.begin(), vars.end());
    std::ranges::sort(ordered, [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    for (const auto &[name, value] : ordered) {
        const std::string token = "$" + name;
        // The next search starts after the inserted value, so a value that itself contains "$NAME"
        // is not expanded again. Later, shorter names still scan the whole text, including values
        // already inserted.
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
            text.replace(at, token.size(), value);
        }
    }
    return text;
}

std::string percentEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only these bytes pass through unchanged. Any other byte becomes % followed by two
        // upper-case hex digits, high nibble first: "a b" gives "a%20b".
        if (std::isalnum(byte) || c == '.' || c == '-' || c == '_') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

} // namespace rest_test
