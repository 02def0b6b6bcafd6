// Where this REST server deliberately answers differently from the original: it
// listens on loopback by default, gives CORS only to the explorer and local pages,
// keeps the library's own entities, refuses malformed requests without a hang, never
// serves a stale reply, and always answers valid JSON.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "rest_world_fixture.h"

namespace {

using namespace rest_test;
using namespace std::chrono_literals;

// Opens a new TCP socket and reports whether a connect to the address and port succeeds. The
// socket is closed whether or not the connect worked, so a refused or unreachable address reads as
// false.
bool accepts(in_addr address, std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr = address;
    const bool connected = connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) == 0;
    close(fd);
    return connected;
}

// Turns dotted IPv4 text into the network-order in_addr that accepts puts into sin_addr.
in_addr ipv4(const char *text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address;
}

// An address of this machine that is not loopback, if it has one.
std::optional<in_addr> outwardAddress() {
    // getifaddrs allocates the list itself. If it fails there is nothing to free, so the caller
    // gets an empty optional and skips the outward check.
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<in_addr> found;
    // The loop stops at the first match because the condition tests !found, so one usable address
    // is enough.
    for (const ifaddrs *entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        // Entries with no address, or with a family other than IPv4 such as IPv6 or link-layer,
        // are skipped before the cast to sockaddr_in.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const in_addr address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) != 127) found = address;
    }
    // found holds an in_addr by value, so it stays usable after the list it was read from is
    // freed.
    freeifaddrs(list);
    return found;
}

TEST_F(RestWorld, ListensOnLoopbackOnlyUnlessGivenAnAddress) {
    // A null ipaddr in the Rest component means no address was given, and in that case the server
    // must still answer on 127.0.0.1.
    EXPECT_TRUE(accepts(ipv4("127.0.0.1"), game.port));
    EXPECT_EQ(game.world.get<flecs::Rest>()->ipaddr, nullptr);
    // This check runs only when the machine has a non-loopback IPv4 address. Without one, the test
    // rests on the loopback checks alone.
    if (const std::optional<in_addr> outward = outwardAddress()) {
        EXPECT_FALSE(accepts(*outward, game.port));
    }

    // Another loopback address, as given: the server moves there.
    game.world.set<flecs::Rest>({game.port, const_cast<char *>("127.0.0.2"), nullptr});
    // impl must be non-null before probing, because the probes below need a running server at the
    // newly given address.
    ASSERT_NE(game.world.get<flecs::Rest>()->impl, nullptr);
    EXPECT_STREQ(game.world.get<flecs::Rest>()->ipaddr, "127.0.0.2");
    EXPECT_TRUE(accepts(ipv4("127.0.0.2"), game.port));
    // The old address stops answering, so the server moved to the new address rather than adding a
    // second listener.
    EXPECT_FALSE(accepts(ipv4("127.0.0.1"), game.port));
}

TEST_F(RestWorld, CorsOnlyForTheExplorerAndLocalPagesAndForeignChangesAreRefused) {
    for (const char *origin :
         {"https://www.flecs.dev", "http://localhost", "http://localhost:3000", "http://127.0.0.1:8080"}) {
        // Extra header lines are passed as raw text, each ending in CRLF, and are inserted into
        // the request.
        const Reply reply = call("GET", "/entity/Map", "Origin: " + std::string(origin) + "\r\n");
        EXPECT_EQ(reply.status, 200) << origin;
        // An allowed origin is echoed back exactly, port included, in the allow-origin header.
        EXPECT_EQ(reply.header("access-control-allow-origin"), origin);
    }
    const std::string foreign = "Origin: https://attacker.example\r\n";
    // A read from any other origin still succeeds, but without an allow-origin header a browser
    // keeps the body from that page.
    Reply reply = call("GET", "/entity/Map", foreign);
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.has("access-control-allow-origin"));
    // A preflight from that origin gets neither CORS header, so the browser never sends the
    // changing request.
    reply = call("OPTIONS", "/entity/Map", foreign + "Access-Control-Request-Method: DELETE\r\n");
    EXPECT_FALSE(reply.has("access-control-allow-origin"));
    EXPECT_FALSE(reply.has("access-control-allow-methods"));

    // Each kind of change the server takes is tried from the foreign origin: delete, add a
    // component, toggle and create. Every one must get 403 with the same JSON error.
    for (const auto &[method, target] : {std::pair{"DELETE", "/entity/Map"},
                                         {"PUT", "/component/Map?component=Camera"},
                                         {"PUT", "/toggle/Map?enable=false"},
                                         {"PUT", "/entity/Intruder"}}) {
        reply = call(method, target, foreign);
        EXPECT_EQ(reply.status, 403) << method << " " << target;
        EXPECT_EQ(parsed(reply), Json({{"error", "origin not allowed"}}));
    }
    // These checks run after the loop and confirm that none of the four refused requests changed
    // the world.
    EXPECT_TRUE(game.map.is_alive());
    EXPECT_FALSE(game.map.has<Camera>());
    EXPECT_FALSE(game.map.has(flecs::Disabled));
    EXPECT_FALSE(game.world.lookup("Intruder").is_alive());
}

TEST_F(RestWorld, TheLibrarysOwnEntitiesCannotBeDeleted) {
    // A child created under the flecs root is accepted here. Because flecs/Mine is in the list
    // below, it is then refused deletion like the library's own entities.
    ASSERT_EQ(call("PUT", "/entity/flecs/Mine").status, 200);
    for (const char *path : {"flecs", "flecs/core", "flecs/core/World", "flecs/core/ChildOf", "flecs/core/Component",
                             "flecs/pipeline/OnUpdate", "flecs/system/System", "flecs/rest/Rest", "flecs/Mine"}) {
        const Reply reply = call("DELETE", std::string("/entity/") + path);
        EXPECT_EQ(reply.status, 403) << path;
        EXPECT_EQ(parsed(reply), Json({{"error", "cannot delete builtin entity '" + std::string(path) + "'"}})) << path;
        // After each refused delete, the entity must still resolve, which shows the refusal
        // happened before any removal.
        EXPECT_EQ(call("GET", std::string("/entity/") + path).status, 200) << path;
    }
    // The world goes on, its systems in their phase, its server serving.
    game.seen.clear();
    // Running one frame after the refused deletes must still run Move, so the pipeline and its
    // phases were left intact.
    game.frame();
    EXPECT_FALSE(game.seen["Move"].empty());
}

TEST_F(RestWorld, MalformedAndOversizedRequestsAreRefusedAndClosed) {
    // A single header of about 70 KiB is used to trigger the 431 case.
    const std::string bigHeader = "X-Filler: " + std::string(70 * 1024, 'x') + "\r\n";
    std::string manyParameters = "/query?expr=Area";
    // This adds 100 extra parameters to expr, 101 in all, which must be refused with 400.
    for (int i = 0; i < 100; ++i) manyParameters += "&p" + std::to_string(i) + "=1";
    struct Case {
        std::string raw;
        int status;
    };
    const Case cases[] = {
        {"NONSENSE\r\n\r\n", 400},
        {"GET /entity/Map HTTP/9.9\r\n\r\n", 400},
        {"POST /entity/Map HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
        {"PATCH /entity/Map HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"GET /" + std::string(70 * 1024, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {request("GET", "/entity/Map", bigHeader), 431},
        {request("GET", manyParameters), 400},
    };
    for (const Case &c : cases) {
        // game.serve pumps the server while the raw bytes make their round trip, so the client is
        // not left waiting on an idle server.
        const Reply reply = game.serve([&] { return roundTrip(game.port, c.raw); });
        EXPECT_EQ(reply.status, c.status) << c.raw.substr(0, 40);
        // Every refusal must also close the connection, so no client hangs waiting for more.
        EXPECT_TRUE(reply.closed) << c.raw.substr(0, 40);
        // Error replies are bodies too, and each one must be valid JSON.
        EXPECT_TRUE(Json::accept(reply.body)) << reply.body;
    }
    // After all the refusals, an ordinary read must still give the same Map reply, so the server
    // kept serving.
    EXPECT_EQ(get("/entity/Map"), Json::parse(R"j({"name":"Map", "components":{"MapGrid":null, "Sprite":null}})j"));
}

TEST_F(RestWorld, EveryReadSeesTheLatestChange) {
    EXPECT_EQ(get("/query?name=CameraQuery").at("results").size(), 1u);
    const Reply first = call("GET", "/entity/Map");
    // no-store stops a browser or proxy from replaying an earlier reply after the world changes.
    EXPECT_EQ(first.header("cache-control"), "no-store");

    game.map.add<Camera>(); // a change outside REST, between two reads
    EXPECT_EQ(get("/entity/Map").at("tags"), Json::parse(R"j(["Camera"])j"));
    // The count rises from 1 to 2 because Map now has Camera alongside the Camera entity.
    EXPECT_EQ(get("/query?name=CameraQuery").at("results").size(), 2u);
    ASSERT_EQ(call("DELETE", "/component/Map?component=Camera").status, 200);
    EXPECT_FALSE(get("/entity/Map").contains("tags"));
    // Removing the tag through REST is seen just as soon, bringing the count back to 1.
    EXPECT_EQ(get("/query?name=CameraQuery").at("results").size(), 1u);
}

TEST_F(RestWorld, EchoedNamesAreEscapedJson) {
    // A quote, a backslash, a line break, a control byte and bytes that are not UTF-8.
    const std::string name = "a\"b\\c\nd\x01"
                             "e\xff\xc3";
    // Percent-encoding lets the raw quote, line break and control byte reach the entity name as
    // they are.
    const std::string path = "/entity/" + percentEncoded(name);
    Reply reply = call("PUT", path);
    ASSERT_EQ(reply.status, 200) << reply.body;
    // A lookup with the raw, unencoded name finds the entity, so the server stored the decoded
    // name.
    const flecs::entity odd = game.world.lookup(name.c_str());
    ASSERT_TRUE(odd.is_alive());

    const Json entity = get(path);
    // The quote, backslash, line break and control byte come back unchanged. The two stray bytes,
    // 0xff and 0xc3, each come back as the same three-byte sequence, so the reply stays valid
    // UTF-8.
    EXPECT_EQ(entity.at("name"), "a\"b\\c\nd\x01"
                                 "e\xEF\xBF\xBD\xEF\xBF\xBD");
    // Each target echoes request text or the odd name back, in either a result or an error. Every
    // body must still parse.
    for (const std::string &target :
         {std::string("/world"), "/query?expr=" + percentEncoded("$this ~= \"a\""),
          "/query?expr=" + percentEncoded(name), "/entity/" + percentEncoded(name + "/x"),
          "/component/Map?component=" + percentEncoded(name + "\""), "/query?name=" + percentEncoded(name + "\"")}) {
        reply = call("GET", target);
        EXPECT_TRUE(Json::accept(reply.body)) << target << ": " << reply.body;
    }
    reply = call("GET", "/entity/" + percentEncoded("\"}{\n"));
    // A name that looks like JSON punctuation appears verbatim inside the error string once
    // parsed, so it was escaped rather than splicing into the object.
    EXPECT_EQ(parsed(reply), Json({{"error", "entity '\"}{\n' not found"}}));
}

} // namespace
