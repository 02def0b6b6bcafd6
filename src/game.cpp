#include "game.h"

#include "components.h"
#include "console_log.h"
#include "game_parts.h"

#include <utility>
#include <vector>

namespace {

constexpr std::int32_t mapColumns = 100;
constexpr std::int32_t mapRows = 100;
constexpr std::int32_t mapTileSize = 32;
constexpr double windowWidth = 640.0;
constexpr double windowHeight = 480.0;

}  // namespace

// Each step sees the results of the ones before it: nothing here runs inside a frame,
// so the world applies every change at once.
Game::Game(TextureCache textureCache, SDL_Renderer* renderer)
    : textureCache(std::move(textureCache))
{
    logInfo("Starting up");

    // Port 0 and no address ask for the library's defaults; the server starts as soon
    // as the value is set.
    world.set<flecs::Rest>({});

    logInfo("Initializing prefabs");
    registerComponents();

    testPrefab = world.entity("TestPrefab");
    testPrefab.add(flecs::Prefab);
    fillTestPrefab(testPrefab, this->textureCache);

    const flecs::entity nutrientTimer = world.entity("NutrientTimer");
    nutrientTimer.add<TickTimer>();

    // The entity exists before the FrameTimer type is first used, so that type's
    // registration takes this entity as the tag: the frame timer carries itself.
    const flecs::entity frameTimer = world.entity("FrameTimer");
    frameTimer.add<FrameTimer>();
    frameTimer.set<TickTimer>(TickTimer{.interval = 1.0 / 120.0, .elapsed = 0.0, .ticked = false});

    const flecs::entity map = world.entity("Map");
    // Moved in, so the ten thousand cells are not copied on the way.
    map.set<MapGrid>(MapGrid(mapColumns, mapRows, mapTileSize,
                             std::vector<double>(static_cast<std::size_t>(mapColumns * mapRows), 0.0)));
    SDL_Texture* tileStrip = this->textureCache.get("map.png");
    map.set<Sprite>(Sprite{tileStrip, SDL_Rect{0, 0, mapTileSize, mapTileSize}});

    // As with the frame timer, the camera entity becomes its own tag.
    const flecs::entity camera = world.entity("Camera");
    camera.add<Camera>();
    camera.set<Area>(Area{.x = 0.0, .y = 0.0, .width = windowWidth, .height = windowHeight,
                          .remainderX = 0.0f, .remainderY = 0.0f});

    // Nothing in the game iterates it; it is there for outside tools to evaluate by
    // name, and lives with its entity until the world ends.
    world.query_builder<const Camera>("CameraQuery").build();

    fillMapAtRandom(map);
    makeUnit(world, testPrefab);

    registerSystems(world, SystemCaptures{renderer, nutrientTimer, frameTimer, map});
}

void Game::registerComponents()
{
    world.component<MoveToMouse>();
    world.component<MapGrid>();
}
