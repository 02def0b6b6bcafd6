#pragma once

// A game object built as the application shell builds it, but drawing into a
// software canvas: from a working directory that holds data/sprites/ (the project
// folder by default), with what its construction wrote to std::cout kept aside.

#include "game.h"
#include "components.h"
#include "software_canvas.h"
#include "temporary_folder.h"

#include <flecs.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

// Sends std::cout into a string for the object's lifetime.
class CapturedStandardOutput {
public:
    CapturedStandardOutput() : previous(std::cout.rdbuf(captured.rdbuf())) {}
    ~CapturedStandardOutput() { std::cout.rdbuf(previous); }
    CapturedStandardOutput(const CapturedStandardOutput&) = delete;
    CapturedStandardOutput& operator=(const CapturedStandardOutput&) = delete;

    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

struct BuiltGame {
    std::unique_ptr<Game> game;
    std::string log;
};

inline BuiltGame buildGame(SDL_Renderer* renderer,
                           const std::filesystem::path& folder = QUIMBREL_PROJECT_DIR)
{
    const WorkingDirectory workingDirectory(folder);
    const CapturedStandardOutput output;
    BuiltGame built;
    built.game = std::make_unique<Game>(TextureCache(renderer), renderer);
    built.log = output.text();
    return built;
}

// The entities that follow the mouse, as the click handling finds them.
inline std::vector<flecs::entity> mouseFollowers(const flecs::world& world)
{
    std::vector<flecs::entity> found;
    world.query_builder<const MoveToMouse>().build().each(
        [&found](flecs::entity entity, const MoveToMouse&) { found.push_back(entity); });
    return found;
}

inline flecs::entity theUnit(const flecs::world& world)
{
    const std::vector<flecs::entity> followers = mouseFollowers(world);
    return followers.size() == 1 ? followers.front() : flecs::entity();
}

inline SDL_Event mouseButtonDown(int x, int y, Uint8 button = SDL_BUTTON_LEFT)
{
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = button;
    event.button.state = SDL_PRESSED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// The project's real sprite sheets, for folders that hold only some of them.
inline void copySpriteSheet(const std::string& name, const std::filesystem::path& folder)
{
    const std::filesystem::path sprites = folder / "data" / "sprites";
    std::filesystem::create_directories(sprites);
    std::filesystem::copy_file(std::filesystem::path(QUIMBREL_PROJECT_DIR) / "data" / "sprites" / name,
                               sprites / name);
}
