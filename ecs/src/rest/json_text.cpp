/*
 * Turns arbitrary bytes into JSON string literals. Runs of printable ASCII are copied in bulk,
 * multi-byte UTF-8 sequences are validated and copied whole, and every other byte is escaped or
 * replaced by U+FFFD. jsonString and errorJson both build on appendJsonString.
 */
#include "json_text.h"

#include <cstdint>

namespace ecs::rest {
namespace {

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when the bytes
// there are not one (overlong forms, surrogates and code points past U+10FFFF
// included).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // low and high bound the second byte. E0 needs A0..BF to exclude overlong forms, and ED needs
    // 80..9F to exclude surrogates. F0 needs 90..BF, and F4 needs 80..8F to stay at or below
    // U+10FFFF. Lead bytes C0, C1 and F5 and above fall to the else branch and are rejected.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text yields 0, for example a lone 0xE2 as the last
    // byte.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

constexpr bool isPlain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

} // namespace

void appendJsonString(std::string &out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    // Reserves room for the text and its two quotes; escapes can still grow the string.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        // Names and paths are mostly plain: append each run of bytes that need no
        // escaping at once.
        const std::size_t plain = i;
        while (i < text.size() && isPlain(static_cast<unsigned char>(text[i]))) ++i;
        out.append(text.data() + plain, i - plain);
        if (i == text.size()) break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, i);
            if (length == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0x0F];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

std::string errorJson(std::string_view message) {
    std::string out = "{\"error\":";
    appendJsonString(out, message);
    out += '}';
    return out;
}

} // namespace ecs::rest
