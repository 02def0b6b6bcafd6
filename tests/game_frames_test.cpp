// What only a running world shows: the ten systems in one frame, their timers, and
// the changes an outside tool can make between frames.
#include "game.h"

#include "click_handling.h"
#include "support/game_on_canvas.h"

#include <flecs.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int tile = 32;

class GameFrames : public ::testing::Test {
protected:
    SoftwareCanvas canvas{640, 480};
    BuiltGame built = buildGame(canvas.renderer());
    const flecs::world& world = built.game->world;
    flecs::entity map = world.lookup("Map");
    flecs::entity unit = theUnit(world);

    MapGrid& grid() const { return *map.get_mut<MapGrid>(); }
    void frames(int count, float deltaTime) const
    {
        for (int i = 0; i < count; ++i) {
            world.progress(deltaTime);
        }
    }
};

TEST_F(GameFrames, OneFrameRunsTheTenSystemsInTheirOrder)
{
    // Every pair of systems that depend on each other leaves a different picture
    // when run the wrong way round.
    const std::vector<Rgba> frameColours{{255, 0, 255, 255}, {0, 128, 255, 255}, {128, 255, 0, 255}};
    map.get_mut<Sprite>()->texture = canvas.strip(tileColours(), tile, tile);
    unit.get_mut<Sprite>()->texture = canvas.strip(frameColours, 64, 64);

    // A 10 × 10 map leaves the window's right part to the clear colour. Cell 12
    // (column 2, row 1) holds 4: feeding it 2 makes it differ from its neighbours
    // by more than 5, so it spreads only if fed first. Cell 77 shows picture 7.
    grid() = MapGrid(10, 10, tile, std::vector<double>(100, 0.0));
    grid().cells[12] = 4.0;
    grid().cells[77] = 100.0;

    // The unit's centre is over column 1 now and over column 2 after this frame's
    // move of two pixels at full speed.
    unit.get_mut<Area>()->x = 31.0;
    unit.get_mut<Movement>()->velocityX = 100.0f;
    unit.get_mut<MoveTo>()->x = 500;
    // Both the nutrient timer and the animation reach their intervals in this frame.
    world.lookup("NutrientTimer").get_mut<TickTimer>()->elapsed = 0.09;
    unit.get_mut<Animation>()->elapsed = 0.09f;

    canvas.fill(marker);
    world.progress(0.02f);

    // Move, then ChangeNutrients, then Nutrient Spread.
    EXPECT_EQ(unit.get<Area>()->x, 33.0);
    EXPECT_EQ(grid().cells[11], 0.06);
    EXPECT_DOUBLE_EQ(grid().cells[12], 6.0 - 4 * 0.06);
    EXPECT_EQ(grid().cells[2], 0.06);
    // Post-Tick lowered the flags after the update phase; PostDraw restarted the frame timer.
    EXPECT_FALSE(world.lookup("NutrientTimer").get<TickTimer>()->ticked);
    EXPECT_EQ(world.lookup("FrameTimer").get<TickTimer>()->elapsed, 0.0);
    EXPECT_FALSE(world.lookup("FrameTimer").get<TickTimer>()->ticked);

    // PreDraw cleared before the map was drawn, the sprite went over the map, and it
    // showed the frame Animate had just stepped to.
    EXPECT_EQ(canvas.pixel(400, 100), white);
    EXPECT_EQ(canvas.pixel(7 * tile + 16, 7 * tile + 16), tileColours()[7]);
    EXPECT_EQ(canvas.pixel(5 * tile + 16, 5 * tile + 16), tileColours()[0]);
    EXPECT_EQ(unit.get<Animation>()->frame, 1);
    EXPECT_EQ(canvas.pixel(33 + 32, 16 + 32), frameColours[1]);
}

TEST_F(GameFrames, NutrientWorkWaitsForItsTimer)
{
    // On an even map spreading moves nothing, so only the unit's feeding shows.
    grid().cells.assign(10000, 50.0);
    const auto cellsAtFifty = [this](std::size_t except) {
        for (std::size_t i = 0; i < grid().cells.size(); ++i) {
            if (i != except && grid().cells[i] != 50.0) {
                return false;
            }
        }
        return true;
    };
    frames(1, 0.05f);
    frames(1, 0.04f);
    EXPECT_TRUE(cellsAtFifty(grid().cells.size()));
    // The frame that reaches 0.1 s feeds the cell under the resting unit's centre
    // (48, 48): column 1, row 1.
    frames(1, 0.02f);
    EXPECT_EQ(grid().cells[101], 52.0);
    EXPECT_TRUE(cellsAtFifty(101));
}

TEST(GameTimers, AGatedSystemWhoseTimerIsGoneSkipsItsWork)
{
    struct Case {
        const char* name;
        const char* timer;
        std::function<void(flecs::entity)> change;
    };
    const std::vector<Case> cases{
        {"nutrient timer without its TickTimer", "NutrientTimer", [](flecs::entity e) { e.remove<TickTimer>(); }},
        {"nutrient timer deleted", "NutrientTimer", [](flecs::entity e) { e.destruct(); }},
        {"frame timer without its TickTimer", "FrameTimer", [](flecs::entity e) { e.remove<TickTimer>(); }},
        {"frame timer deleted", "FrameTimer", [](flecs::entity e) { e.destruct(); }},
        // PreDraw and PostDraw no longer match it, and the flag Pre-tick raises is
        // lowered again before drawing.
        {"frame timer without its tag", "FrameTimer",
         [](flecs::entity e) { e.remove(e.world().entity<FrameTimer>()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoftwareCanvas canvas{640, 480};
        const BuiltGame built = buildGame(canvas.renderer());
        const flecs::world& world = built.game->world;
        c.change(world.lookup(c.timer));
        const std::vector<double> cells = world.lookup("Map").get<MapGrid>()->cells;
        canvas.fill(marker);
        // Each of these frames would tick both timers.
        for (int frame = 0; frame < 5; ++frame) {
            world.progress(0.2f);
        }
        const bool nutrientsGated = std::string(c.timer) == "NutrientTimer";
        EXPECT_EQ(world.lookup("Map").get<MapGrid>()->cells == cells, nutrientsGated);
        EXPECT_EQ(canvas.allPixelsAre(marker), !nutrientsGated);
    }
}

TEST_F(GameFrames, ChangeNutrientsLooksTheMapsGridUpEveryTime)
{
    const auto emptyGrid = [] { return MapGrid(100, 100, tile, std::vector<double>(10000, 0.0)); };
    const auto tickingFrames = [this] { frames(3, 0.2f); };

    // Without its grid the map is fed nothing, and nothing else is fed instead.
    map.remove<MapGrid>();
    const flecs::entity other = world.entity("Other");
    other.set<MapGrid>(emptyGrid());
    tickingFrames();
    EXPECT_EQ(other.get<MapGrid>()->cells, std::vector<double>(10000, 0.0));

    // A grid given back to the same entity is found at once.
    map.set<MapGrid>(emptyGrid());
    tickingFrames();
    // Fed 2 on each of three ticks; the third makes it spread to its neighbours.
    const std::vector<double>& fed = map.get<MapGrid>()->cells;
    EXPECT_DOUBLE_EQ(fed[101], 6.0 - 4 * 0.06);
    EXPECT_DOUBLE_EQ(fed[1] + fed[100] + fed[102] + fed[201], 4 * 0.06);

    // A new entity under the old name is another entity: the handle held by the
    // system names the deleted one.
    map.destruct();
    const flecs::entity newMap = world.entity("Map");
    newMap.set<MapGrid>(emptyGrid());
    tickingFrames();
    EXPECT_EQ(newMap.get<MapGrid>()->cells, std::vector<double>(10000, 0.0));
}

TEST(GameRobustness, OutsideChangesLeaveTheGameRunning)
{
    using Change = std::function<void(const flecs::world&)>;
    const auto deleting = [](const char* name) -> Change {
        return [name](const flecs::world& world) { world.lookup(name).destruct(); };
    };
    const auto deletingType = [](auto typed) -> Change {
        return [](const flecs::world& world) { world.entity<decltype(typed)>().destruct(); };
    };
    const auto removing = [](const char* holder, auto typed) -> Change {
        return [holder](const flecs::world& world) { world.lookup(holder).remove<decltype(typed)>(); };
    };
    const auto fromUnit = [](auto typed) -> Change {
        return [](const flecs::world& world) { theUnit(world).remove<decltype(typed)>(); };
    };
    const std::vector<std::pair<std::string, Change>> changes{
        {"delete Map", deleting("Map")},
        {"delete NutrientTimer", deleting("NutrientTimer")},
        {"delete FrameTimer", deleting("FrameTimer")},
        {"delete Camera", deleting("Camera")},
        {"delete CameraQuery", deleting("CameraQuery")},
        {"delete TestPrefab", deleting("TestPrefab")},
        {"delete Move", deleting("Move")},
        {"delete DrawMap", deleting("DrawMap")},
        {"delete the unit", [](const flecs::world& world) { theUnit(world).destruct(); }},
        {"delete MapGrid", deletingType(MapGrid{})},
        {"delete TickTimer", deletingType(TickTimer{})},
        {"delete Animation", deletingType(Animation{})},
        {"delete Sprite", deletingType(Sprite{})},
        {"delete NutrientChanger", deletingType(NutrientChanger{})},
        {"delete MoveQueue", deletingType(MoveQueue{})},
        {"delete MoveTo", deletingType(MoveTo{})},
        {"delete Movement", deletingType(Movement{})},
        {"delete Area", deletingType(Area{})},
        {"delete MoveToMouse", deletingType(MoveToMouse{})},
        {"Map without MapGrid", removing("Map", MapGrid{})},
        {"Map without Sprite", removing("Map", Sprite{})},
        {"FrameTimer without TickTimer", removing("FrameTimer", TickTimer{})},
        {"NutrientTimer without TickTimer", removing("NutrientTimer", TickTimer{})},
        {"Camera without Area", removing("Camera", Area{})},
        {"unit without Area", fromUnit(Area{})},
        {"unit without Sprite", fromUnit(Sprite{})},
        {"unit without Animation", fromUnit(Animation{})},
        {"unit without Movement", fromUnit(Movement{})},
        {"unit without MoveTo", fromUnit(MoveTo{})},
        {"unit without MoveQueue", fromUnit(MoveQueue{})},
        {"unit without NutrientChanger", fromUnit(NutrientChanger{})},
        {"unit without its prefab",
         [](const flecs::world& world) { theUnit(world).remove(flecs::IsA, world.lookup("TestPrefab")); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        SoftwareCanvas canvas{640, 480};
        const BuiltGame built = buildGame(canvas.renderer());
        const flecs::world& world = built.game->world;
        world.progress(0.02f);
        change(world);
        const auto framesBefore = ecs_get_world_info(world)->frame_count_total;
        for (int pass = 0; pass < 10; ++pass) {
            handleClick(mouseButtonDown(100 + pass * 10, 200), world);
            world.progress(0.05f);
        }
        EXPECT_EQ(ecs_get_world_info(world)->frame_count_total, framesBefore + 10);
        EXPECT_TRUE(world.lookup("Pre-tick").is_alive());
    }
}

}  // namespace
