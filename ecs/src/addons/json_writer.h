#pragma once
// Builds the JSON text of a REST reply in one pass, in the key order the routes
// write. Strings go through appendJsonString, so names and paths taken from the
// world (any bytes) always come out as valid JSON.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rest/json_text.h"

namespace ecs::rest {

class JsonWriter {
public:
    // Most replies fit, so a reply is written without growing its buffer step by step.
    JsonWriter() { out_.reserve(512); }

    JsonWriter &beginObject() { return open('{'); }
    JsonWriter &endObject() { return close('}'); }
    JsonWriter &beginArray() { return open('['); }
    JsonWriter &endArray() { return close(']'); }

    // The key of the next member; the value follows with one of the calls below.
    JsonWriter &key(std::string_view name) {
        separate();
        appendJsonString(out_, name);
        out_ += ':';
        afterKey_ = true;
        return *this;
    }

    JsonWriter &string(std::string_view text) {
        separate();
        appendJsonString(out_, text);
        return *this;
    }
    JsonWriter &number(std::int64_t value) { return raw(std::to_string(value)); }
    JsonWriter &number(std::uint64_t value) { return raw(std::to_string(value)); }
    JsonWriter &number(std::int32_t value) { return number(static_cast<std::int64_t>(value)); }
    JsonWriter &number(std::uint32_t value) { return number(static_cast<std::uint64_t>(value)); }
    JsonWriter &boolean(bool value) { return raw(value ? "true" : "false"); }
    JsonWriter &null() { return raw("null"); }
    // A value that is already JSON text.
    JsonWriter &raw(std::string_view json) {
        separate();
        out_ += json;
        return *this;
    }

    // An empty buffer, reused for the whole reply, in which a caller builds the text
    // of its next key or string: json.key(appendIdText(json.scratch(), ...)).
    std::string &scratch() {
        scratch_.clear();
        return scratch_;
    }

    const std::string &text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    JsonWriter &open(char bracket) {
        separate();
        out_ += bracket;
        first_.push_back(true);
        return *this;
    }
    JsonWriter &close(char bracket) {
        out_ += bracket;
        first_.pop_back();
        return *this;
    }
    // A comma before every member or element but the first of its container.
    void separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (first_.empty()) return;
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }

    std::string out_;
    std::string scratch_;
    std::vector<bool> first_;
    bool afterKey_ = false;
};

} // namespace ecs::rest
