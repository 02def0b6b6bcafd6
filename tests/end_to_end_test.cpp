// The real program under the suite's X display, started as a user starts it: its
// window shows the map and the unit, a click walks the unit there, the REST
// interface answers while it runs, and SIGTERM ends it in order; so it does with
// its standard output closed, into a pipe nobody reads, or on a terminal, and
// without a display it says so and ends.
#include "support/child_process.h"
#include "support/raw_terminal.h"
#include "support/temporary_folder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int windowWidth = 640;
constexpr int windowHeight = 480;
constexpr int tile = 32;
constexpr int tilePictures = 8;
constexpr int unitSize = 64;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Image = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// An image file as 32-bit RGBA, or null when it can't be read.
Image loadImage(const fs::path& path)
{
    const Image loaded(IMG_Load(path.string().c_str()));
    if (!loaded) {
        return nullptr;
    }
    return Image(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

std::array<std::uint8_t, 4> pixelAt(const SDL_Surface& image, int x, int y)
{
    std::array<std::uint8_t, 4> colour{};
    const auto* row = static_cast<const std::uint8_t*>(image.pixels) + y * image.pitch;
    std::memcpy(colour.data(), row + x * 4, 4);
    return colour;
}

// Colours as the window shows them after scaling and blending: a few steps apart.
bool closeColours(const std::array<std::uint8_t, 4>& a, const std::array<std::uint8_t, 4>& b)
{
    for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(int{a[channel]} - int{b[channel]}) > 6) {
            return false;
        }
    }
    return true;
}

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive

    bool contains(const Box& other) const
    {
        return other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom;
    }
};

std::ostream& operator<<(std::ostream& out, const Box& box)
{
    return out << "[" << box.left << ", " << box.right << ") x [" << box.top << ", " << box.bottom << ")";
}

// What a screenshot shows: which cells are plain map tiles, and where the pixels
// are that no tile picture explains, which is where the unit is.
struct Reading {
    int cellsShowingOneTile = 0;
    int cellsAwayFromTheUnit = 0;
    int unitPixels = 0;
    Box unitBounds{windowWidth, windowHeight, 0, 0};

    bool mapShown() const { return cellsAwayFromTheUnit > 200 && cellsShowingOneTile == cellsAwayFromTheUnit; }
    bool unitWithin(const Box& box) const { return unitPixels >= 500 && box.contains(unitBounds); }
};

std::ostream& operator<<(std::ostream& out, const Reading& reading)
{
    return out << reading.cellsShowingOneTile << " of " << reading.cellsAwayFromTheUnit
               << " cells away from the unit show one tile; " << reading.unitPixels << " unit pixels within "
               << reading.unitBounds;
}

Reading read(const SDL_Surface& shot, const SDL_Surface& tileStrip)
{
    const auto tilePixel = [&tileStrip](int picture, int x, int y) {
        return pixelAt(tileStrip, picture * tile + x % tile, y % tile);
    };
    Reading reading;
    for (int y = 0; y < windowHeight; ++y) {
        for (int x = 0; x < windowWidth; ++x) {
            const auto shown = pixelAt(shot, x, y);
            bool explained = false;
            for (int picture = 0; picture < tilePictures && !explained; ++picture) {
                explained = closeColours(shown, tilePixel(picture, x, y));
            }
            if (!explained) {
                ++reading.unitPixels;
                reading.unitBounds = Box{std::min(reading.unitBounds.left, x), std::min(reading.unitBounds.top, y),
                                         std::max(reading.unitBounds.right, x + 1),
                                         std::max(reading.unitBounds.bottom, y + 1)};
            }
        }
    }
    for (int row = 0; row < windowHeight / tile; ++row) {
        for (int column = 0; column < windowWidth / tile; ++column) {
            const Box cell{column * tile, row * tile, (column + 1) * tile, (row + 1) * tile};
            const Box& unit = reading.unitBounds;
            if (reading.unitPixels > 0 && cell.left < unit.right && unit.left < cell.right && cell.top < unit.bottom &&
                unit.top < cell.bottom) {
                continue;
            }
            ++reading.cellsAwayFromTheUnit;
            for (int picture = 0; picture < tilePictures; ++picture) {
                bool whole = true;
                for (int y = cell.top; y < cell.bottom && whole; ++y) {
                    for (int x = cell.left; x < cell.right && whole; ++x) {
                        whole = closeColours(pixelAt(shot, x, y), tilePixel(picture, x, y));
                    }
                }
                if (whole) {
                    ++reading.cellsShowingOneTile;
                    break;
                }
            }
        }
    }
    return reading;
}

// Runs a shell command; its standard output, and whether it exited with 0.
struct CommandResult {
    bool succeeded;
    std::string output;
};

CommandResult run(const std::string& command)
{
    CommandResult result{false, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), count);
    }
    result.succeeded = ::pclose(pipe) == 0;
    return result;
}

// The environment the program gets changed. In a sanitizer build its own memory is
// checked as usual, but not for leaks at exit: the GL driver's context lives with the renderer, which the program
// never releases, and the driver is unloaded before the check runs, so its blocks
// can neither be traced nor told apart. The in-process tests check the game's own
// allocations for leaks.
EnvironmentChanges programEnvironment()
{
    const char* inherited = std::getenv("ASAN_OPTIONS");
    return {{"ASAN_OPTIONS", std::string(inherited != nullptr ? inherited : "") + ":detect_leaks=0"}};
}

// A GET on the running game's REST interface: the status code and the body as JSON
// (null when the body is not JSON).
struct RestReply {
    int status = 0;
    nlohmann::json body;
};

RestReply restGet(const std::string& target)
{
    const CommandResult reply =
        run("curl -s -m 20 -w '\\n%{http_code}' 'http://127.0.0.1:27750" + target + "'");
    RestReply parsed;
    const auto lastLine = reply.output.rfind('\n');
    if (!reply.succeeded || lastLine == std::string::npos) {
        return parsed;
    }
    parsed.status = std::atoi(reply.output.c_str() + lastLine + 1);
    parsed.body = nlohmann::json::parse(reply.output.substr(0, lastLine), nullptr, false);
    return parsed;
}

// A connection of the test's own to the X server, held while the test runs. Xvfb
// resets when its last client leaves, and refuses clients while it does: the game,
// started just after an earlier one ended, would find no display. The test's own
// connection may meet such a reset, so it tries again for a while.
class DisplayConnection {
public:
    DisplayConnection()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while ((display = XOpenDisplay(nullptr)) == nullptr && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
    }
    ~DisplayConnection()
    {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    bool open() const { return display != nullptr; }

private:
    Display* display = nullptr;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X display; the suite runs under xvfb-run";
        }
        displayHeld.emplace();
        ASSERT_TRUE(displayHeld->open()) << "no connection to the X server";
        tileStrip = loadImage(fs::path(QUIMBREL_PROJECT_DIR) / "data" / "sprites" / "map.png");
        ASSERT_TRUE(tileStrip) << IMG_GetError();
    }

    // Whether the program has ended, which a test waiting for it to show something
    // reports as a failure at once.
    static bool endedEarly(ChildProcess& game)
    {
        const std::optional<int> status = game.waitFor(0ms);
        if (status) {
            ADD_FAILURE() << "the program ended with status " << *status;
        }
        return status.has_value();
    }

    // The id of the game's window once it is shown; empty, as a failure, when none is.
    static std::string waitForWindow(ChildProcess& game)
    {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (endedEarly(game)) {
                return {};
            }
            const CommandResult search = run("xdotool search --onlyvisible --pid " + std::to_string(game.id()) +
                                             " --name '^Quimbrel$' 2>/dev/null");
            std::istringstream ids(search.output);
            std::string window;
            if (search.succeeded && ids >> window) {
                return window;
            }
            std::this_thread::sleep_for(250ms);
        }
        ADD_FAILURE() << "no window named Quimbrel";
        return {};
    }

    // Screenshots until one reads as wanted, with a generous deadline: the suite
    // runs many tests at once on few cores.
    Reading waitForScreen(ChildProcess& game, const std::string& window,
                          const std::function<bool(const Reading&)>& wanted)
    {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        Reading last;
        const fs::path shotPath = folder.path() / "shot.png";
        while (std::chrono::steady_clock::now() < deadline) {
            if (endedEarly(game)) {
                return last;
            }
            if (run("import -window " + window + " " + shotPath.string() + " 2>/dev/null").succeeded) {
                const Image shot = loadImage(shotPath);
                if (shot && shot->w == windowWidth && shot->h == windowHeight) {
                    last = read(*shot, *tileStrip);
                    if (wanted(last)) {
                        return last;
                    }
                }
            }
            std::this_thread::sleep_for(250ms);
        }
        ADD_FAILURE() << "the window never showed what was expected; last: " << last;
        return last;
    }

    // The window once it shows the map with the unit at its start, its top-left
    // corner at (16, 16); empty, as a failure, when it never does.
    std::string waitForStartScreen(ChildProcess& game)
    {
        const std::string window = waitForWindow(game);
        if (window.empty()) {
            return window;
        }
        const Reading reading = waitForScreen(game, window, [](const Reading& shown) {
            return shown.mapShown() && shown.unitWithin(Box{16, 16, 16 + unitSize, 16 + unitSize});
        });
        return reading.mapShown() ? window : std::string();
    }

    static void expectEndsInOrderOnSigterm(ChildProcess& game)
    {
        game.signal(SIGTERM);
        const std::optional<int> status = game.waitFor(60s);
        ASSERT_TRUE(status.has_value()) << "the program did not end on SIGTERM";
        EXPECT_EQ(*status, 0);
    }

    std::optional<DisplayConnection> displayHeld;
    TemporaryFolder folder;
    Image tileStrip;
};

TEST_F(EndToEnd, TheGameRunsAndEndsOnSigterm)
{
    const fs::path output = folder.path() / "stdout.txt";
    ChildProcess game(QUIMBREL_PROGRAM, QUIMBREL_PROJECT_DIR, output, programEnvironment());
    const std::string window = waitForStartScreen(game);
    ASSERT_FALSE(window.empty());

    // While it runs, an outside tool sees the map and can evaluate the camera query.
    const RestReply map = restGet("/entity/Map");
    EXPECT_EQ(map.status, 200);
    EXPECT_EQ(map.body, nlohmann::json::parse(R"({"name":"Map", "components":{"MapGrid":null, "Sprite":null}})"));
    const RestReply camera = restGet("/query?name=CameraQuery");
    EXPECT_EQ(camera.status, 200);
    EXPECT_EQ(camera.body, nlohmann::json::parse(R"({"results":[{"name":"Camera", "fields":{}}]})"));

    // The click is queued shifted 32 pixels up and left, so the unit comes to rest
    // centred on it, within its arrival radius.
    constexpr int clickX = 400;
    constexpr int clickY = 300;
    ASSERT_TRUE(run("xdotool mousemove --window " + window + " " + std::to_string(clickX) + " " +
                    std::to_string(clickY) + " click 1")
                    .succeeded);
    constexpr int slack = 8;
    const Box arrived{clickX - unitSize / 2 - slack, clickY - unitSize / 2 - slack, clickX + unitSize / 2 + slack,
                      clickY + unitSize / 2 + slack};
    waitForScreen(game, window,
                  [&arrived](const Reading& reading) { return reading.mapShown() && reading.unitWithin(arrived); });

    expectEndsInOrderOnSigterm(game);
    EXPECT_EQ(fileText(output), "INFO: Starting up\nINFO: Initializing prefabs\n");
}

TEST_F(EndToEnd, ClosedStandardDescriptorsLeadNowhereAndTheGameRuns)
{
    struct Case {
        const char* name;
        std::vector<int> closedBesidesOutput;
    };
    const std::vector<Case> cases{
        {"standard output closed", {}},
        {"standard input, output and error closed", {STDIN_FILENO, STDERR_FILENO}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess game(QUIMBREL_PROGRAM, QUIMBREL_PROJECT_DIR, ClosedOutput{}, programEnvironment(),
                          c.closedBesidesOutput);
        if (waitForStartScreen(game).empty()) {
            continue;
        }
        std::vector<int> closed = c.closedBesidesOutput;
        closed.push_back(STDOUT_FILENO);
        for (const int descriptor : closed) {
            std::error_code error;
            const fs::path target = fs::read_symlink(
                "/proc/" + std::to_string(game.id()) + "/fd/" + std::to_string(descriptor), error);
            EXPECT_EQ(target, "/dev/null") << "descriptor " << descriptor;
        }
        EXPECT_EQ(restGet("/entity/Map").status, 200);
        expectEndsInOrderOnSigterm(game);
    }
}

TEST_F(EndToEnd, APipeThatNobodyReadsDoesNotEndTheGame)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    ChildProcess game(QUIMBREL_PROGRAM, QUIMBREL_PROJECT_DIR, ends[1], programEnvironment());
    ::close(ends[1]);
    ASSERT_FALSE(waitForStartScreen(game).empty());
    EXPECT_EQ(restGet("/entity/Map").status, 200);
    expectEndsInOrderOnSigterm(game);
}

TEST_F(EndToEnd, OnATerminalTheLogIsColouredAndTheTerminalsOwnColourComesBack)
{
    RawTerminal terminal;
    ChildProcess game(QUIMBREL_PROGRAM, QUIMBREL_PROJECT_DIR, terminal.slave, programEnvironment(),
                      {terminal.master});
    terminal.closeSlave();
    ASSERT_FALSE(waitForStartScreen(game).empty());
    expectEndsInOrderOnSigterm(game);
    // Foreground colours only, bright white for the prefix, normal white for the
    // message; the terminal's own foreground at the end.
    const std::string bright = "\x1b[97m";
    const std::string normal = "\x1b[37m";
    EXPECT_EQ(readToEnd(terminal.master), bright + "INFO: " + normal + "Starting up\n" + bright + "INFO: " + normal +
                                              "Initializing prefabs\n\x1b[39m");
}

// A display number no X server listens on.
std::string unusedDisplay()
{
    for (int number = 4711;; ++number) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
            return ":" + std::to_string(number);
        }
    }
}

TEST_F(EndToEnd, WithoutADisplayTheGameSaysSoAndEndsWithMinusOne)
{
    const std::string display = unusedDisplay();
    struct Case {
        const char* name;
        std::optional<std::string> display;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"DISPLAY not set", std::nullopt, "DISPLAY is not set"},
        {"DISPLAY names no server", display, "cannot open display \"" + display + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentChanges environment = programEnvironment();
        environment["DISPLAY"] = c.display;
        environment["WAYLAND_DISPLAY"] = std::nullopt;
        environment["SDL_VIDEODRIVER"] = std::nullopt;
        const fs::path output = folder.path() / "stdout.txt";
        ChildProcess program(QUIMBREL_PROGRAM, QUIMBREL_PROJECT_DIR, output, environment);
        const std::optional<int> status = program.waitFor(60s);
        EXPECT_EQ(status, 255);
        EXPECT_EQ(fileText(output), "SDL could not initialize! SDL Error: No display to show the window on (" +
                                        c.reason + ")\n");
    }
}

TEST_F(EndToEnd, WithoutADisplayAVideoDriverTheUserChoseRuns)
{
    EnvironmentChanges environment = programEnvironment();
    environment["DISPLAY"] = std::nullopt;
    environment["WAYLAND_DISPLAY"] = std::nullopt;
    environment["SDL_VIDEODRIVER"] = "offscreen";
    const fs::path output = folder.path() / "stdout.txt";
    ChildProcess game(QUIMBREL_PROGRAM, QUIMBREL_PROJECT_DIR, output, environment);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline && !endedEarly(game) && restGet("/entity/Map").status != 200) {
        std::this_thread::sleep_for(250ms);
    }
    ASSERT_EQ(restGet("/entity/Map").status, 200) << "the world never answered";
    expectEndsInOrderOnSigterm(game);
    EXPECT_EQ(fileText(output), "INFO: Starting up\nINFO: Initializing prefabs\n");
}

}  // namespace
