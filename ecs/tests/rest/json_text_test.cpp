/*
 * Tests jsonString and errorJson. The checks cover the exact output for strings that need
 * escaping, a parse round trip with nlohmann::json, and replacement of malformed UTF-8 so the
 * output still parses. A last check makes sure a message placed in an error body cannot add keys.
 */
#include "rest/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using ecs::rest::errorJson;
using ecs::rest::jsonString;

TEST(JsonText, EscapesWhatJsonRequiresAndKeepsTheRest) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"Map", R"("Map")"},
        {"Nutrient Spread", R"("Nutrient Spread")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a\b)", R"("a\\b")"},
        {"line\nbreak\ttab\rcr", R"("line\nbreak\ttab\rcr")"},
        {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
        {"</script>", R"("</script>")"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
    };
    for (const Case &c : cases) {
        // Each case is checked twice: against the exact expected text, and by parsing it back to
        // the original input.
        EXPECT_EQ(jsonString(c.input), c.expected) << c.input;
        EXPECT_EQ(nlohmann::json::parse(jsonString(c.input)).get<std::string>(), c.input) << c.input;
    }
}

TEST(JsonText, ReplacesMalformedUtf8SoTheReplyStaysValidJson) {
    struct Case {
        std::string input;
        std::string decoded;
    };
    const std::string fffd = "\xef\xbf\xbd";
    // Malformed input cannot round-trip, so each case is compared with its decoded form. One
    // replacement appears per rejected byte, e.g. the three-byte surrogate half decodes to three
    // copies of fffd.
    const Case cases[] = {
        {"a\xff"
         "b",
         "a" + fffd + "b"},
        {"\xc3", fffd},                                  // cut-off sequence
        {"\xc0\xaf", fffd + fffd},                       // overlong '/'
        {"\xed\xa0\x80", fffd + fffd + fffd},            // surrogate half
        {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd}, // past U+10FFFF
        {"\x80x", fffd + "x"},                           // stray continuation byte
        {"\xe2\x82", fffd + fffd},
    };
    for (const Case &c : cases) {
        const std::string json = jsonString(c.input);
        // accept is asserted first, so output that fails to parse stops here instead of throwing
        // in parse below.
        ASSERT_TRUE(nlohmann::json::accept(json)) << json;
        EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), c.decoded) << json;
    }
}

TEST(JsonText, ErrorBodyEchoesTheMessageEscaped) {
    EXPECT_EQ(errorJson("entity 'NotThere' not found"), R"({"error":"entity 'NotThere' not found"})");
    // Inserted raw, this text would close the string and add a second key. Getting exactly one key
    // holding the full text shows it was escaped.
    const std::string hostile = "x\"}, \"injected\": \"1";
    const auto parsed = nlohmann::json::parse(errorJson(hostile));
    EXPECT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed.at("error").get<std::string>(), hostile);
}

} // namespace
