#pragma once
// A game-shaped world serving REST while it progresses, and a client for it.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "rest_game_world.h"
#include "test_client.h"

namespace rest_test {

using Json = nlohmann::json;

// Replaces every "$NAME" of `vars` in `text`: the examples' ids differ per world.
std::string substitute(std::string text, const std::map<std::string, std::string> &vars);

// Every byte but letters, digits and ".-_" as %XX, as a browser encodes a parameter.
std::string percentEncoded(std::string_view text);

class RestWorld : public ::testing::Test {
protected:
    GameShapedWorld game;

    // One request on its own connection, answered while the world progresses.
    Reply call(const std::string &method, const std::string &target, const std::string &headers = "") {
        return game.serve(
            [&] { return roundTrip(game.port, request(method, target, headers), std::chrono::milliseconds(0)); });
    }
    // As call(), then waits up to a second to see whether the server closes.
    Reply callAndWatchClose(const std::string &method, const std::string &target, const std::string &headers = "") {
        return game.serve([&] { return roundTrip(game.port, request(method, target, headers)); });
    }
    Json get(const std::string &target) {
        const Reply reply = call("GET", target);
        EXPECT_EQ(reply.status, 200) << target << ": " << reply.body;
        return parsed(reply);
    }
    static Json parsed(const Reply &reply) {
        Json body = Json::parse(reply.body, nullptr, false);
        EXPECT_FALSE(body.is_discarded()) << reply.body;
        return body;
    }

    // $UNIT, $UNITID, $MAPID, $CAMERAID of this world.
    std::map<std::string, std::string> ids() const {
        return {{"UNITID", std::to_string(game.index(game.unit))},
                {"UNIT", game.unitName()},
                {"MAPID", std::to_string(game.index(game.map))},
                {"CAMERAID", std::to_string(game.index(game.camera))}};
    }
    std::string withIds(const std::string &text) const { return substitute(text, ids()); }
};

} // namespace rest_test
