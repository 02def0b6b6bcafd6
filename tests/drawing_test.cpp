/*
 * Tests the frame drawing routines on a 160 × 128 software canvas. beginFrame advances the frame
 * timer and clears to white only when it fires. drawMapTiles and drawSprite draw only while the
 * timer they are given has ticked, and after a fired frame presentFrame leaves elapsed and ticked
 * at zero. Each map cell's value picks one of eight 32-pixel pictures from a strip, cells laid out
 * row by row; sprites land at their area with coordinates truncated. Every test first fills the
 * canvas with a marker colour, so any pixel left undrawn can be told apart.
 */
#include "drawing.h"

#include "support/software_canvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int tile = 32;

class DrawingTest : public ::testing::Test {
protected:
    // 5 × 4 tiles of 32 pixels.
    SoftwareCanvas canvas{160, 128};
    // Already ticked, so calls given this timer draw at once without a beginFrame.
    TickTimer fired{1.0 / 120.0, 0.0, true};
    // One tile-sized block per picture colour along the strip, plus a single 64-pixel block for
    // the unit.
    SDL_Texture* tileStrip = canvas.strip(tileColours(), tile, tile);
    SDL_Texture* unitTexture = canvas.strip({spriteColour}, 64, 64);

    SDL_Renderer* renderer() const { return canvas.renderer(); }
    Rgba tileCentre(int column, int row) const
    {
        // Samples a tile's middle pixel, away from its edges.
        return canvas.pixel(column * tile + tile / 2, row * tile + tile / 2);
    }
};

TEST_F(DrawingTest, EachCellShowsThePictureItsValueSelects)
{
    struct Case {
        double value;
        int picture;
    };
    // Twenty cells: the whole-value edges between pictures, and fractions on either side of an edge.
    const std::vector<Case> cases{
        {0, 0},  {12, 0},  {12.6, 0}, {12.625, 1}, {13, 1},   {25, 1},   {26, 2},
        {37, 2}, {38, 3},  {50, 3},   {50.5, 4},   {51, 4},   {63, 4},   {64, 5},
        {75, 5}, {76, 6},  {88, 6},   {89, 7},     {99.9, 7}, {100, 7},
    };
    // Starts with no cells and appends the twenty values, so cell i lies at column i % 5, row i /
    // 5.
    MapGrid grid{5, 4, tile, {}};
    for (const Case& c : cases) {
        grid.cells.push_back(c.value);
    }
    canvas.fill(marker);
    // The cases put the edges between pictures at multiples of 12.625. 12.6 stays on picture 0
    // while 12.625 moves to 1, 50 is picture 3 and 50.5 picture 4, and 100 is still the last
    // picture, 7.
    drawMapTiles(renderer(), &fired, grid, Sprite{tileStrip, {0, 0, tile, tile}});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int column = static_cast<int>(i) % 5;
        const int row = static_cast<int>(i) / 5;
        EXPECT_EQ(tileCentre(column, row), tileColours()[static_cast<std::size_t>(cases[i].picture)])
            << "value " << cases[i].value << " at cell (" << column << ", " << row << ")";
    }
    // Tiles meet edge to edge from the top-left corner.
    EXPECT_EQ(canvas.pixel(0, 0), tileColours()[0]);
    // The bottom-right pixel belongs to the last cell, value 100, so there is no gap or offset.
    EXPECT_EQ(canvas.pixel(159, 127), tileColours()[7]);
}

TEST_F(DrawingTest, TheGridsTileSizeStepsAlongTheStrip)
{
    // A source rectangle narrower than the tile: stepping by its width would land
    // on picture 1 instead of picture 2.
    const MapGrid grid{1, 1, tile, {30.0}};
    canvas.fill(marker);
    drawMapTiles(renderer(), &fired, grid, Sprite{tileStrip, {0, 0, 16, 16}});
    EXPECT_EQ(tileCentre(0, 0), tileColours()[2]);
    // One pixel past the single tile stays marker, so the tile is drawn 32 pixels wide and no
    // wider.
    EXPECT_EQ(canvas.pixel(tile + 1, 1), marker);
}

TEST_F(DrawingTest, PicturesAreCountedFromTheSourceRectanglesX)
{
    // A strip with one more block before the tile pictures, which a source x of one
    // tile skips: picture 0 is then the strip's second block.
    std::vector<Rgba> blocks{spriteColour};
    blocks.insert(blocks.end(), tileColours().begin(), tileColours().end());
    SDL_Texture* offsetStrip = canvas.strip(blocks, tile, tile);
    const MapGrid grid{3, 1, tile, {0.0, 30.0, 100.0}};
    canvas.fill(marker);
    // With a source x of 32 the pictures count from the strip's second block, so 0, 30 and 100
    // give pictures 0, 2 and 7.
    drawMapTiles(renderer(), &fired, grid, Sprite{offsetStrip, {tile, 0, tile, tile}});
    EXPECT_EQ(tileCentre(0, 0), tileColours()[0]);
    EXPECT_EQ(tileCentre(1, 0), tileColours()[2]);
    EXPECT_EQ(tileCentre(2, 0), tileColours()[7]);
}

TEST_F(DrawingTest, TheSpriteLandsAtItsTruncatedArea)
{
    struct Case {
        const char* name;
        Area area;
        int firstX, lastX;
        int firstY, lastY;
    };
    // Position and size are truncated separately. 15.9 and 10.9 give x 15 and width 10, so the
    // last column is 24, where truncating the right edge 26.8 would give 25. −0.5 and −0.9
    // truncate to 0, not −1.
    const std::vector<Case> cases{
        {"fractions are cut off", Area{15.9, 20.7, 10.9, 5.99}, 15, 24, 20, 24},
        {"toward zero, not down", Area{-0.5, -0.9, 3.9, 2.0}, 0, 2, 0, 1},
        {"whole pixels as they are", Area{16.0, 16.0, 64.0, 64.0}, 16, 79, 16, 79},
    };
    for (const Case& c : cases) {
        canvas.fill(marker);
        drawSprite(renderer(), &fired, c.area, Sprite{unitTexture, {0, 0, 64, 64}});
        EXPECT_EQ(canvas.pixel(c.firstX, c.firstY), spriteColour) << c.name;
        EXPECT_EQ(canvas.pixel(c.lastX, c.lastY), spriteColour) << c.name;
        EXPECT_EQ(canvas.pixel(c.lastX + 1, c.lastY), marker) << c.name;
        EXPECT_EQ(canvas.pixel(c.lastX, c.lastY + 1), marker) << c.name;
        // There is a left neighbour to check only when the sprite does not start at column 0.
        if (c.firstX > 0) {
            EXPECT_EQ(canvas.pixel(c.firstX - 1, c.firstY), marker) << c.name;
        }
    }
}

TEST_F(DrawingTest, NothingIsDrawnWhileTheFrameTimerHasNotFired)
{
    const MapGrid grid{5, 4, tile, std::vector<double>(20, 50.0)};
    const Sprite mapSprite{tileStrip, {0, 0, tile, tile}};
    const Sprite unitSprite{unitTexture, {0, 0, 64, 64}};
    const Area unitArea{16.0, 16.0, 64.0, 64.0};

    const TickTimer down{1.0 / 120.0, 0.0, false};
    // A timer that has not ticked and a null timer both stop all drawing.
    for (const TickTimer* timer : {&down, static_cast<const TickTimer*>(nullptr)}) {
        canvas.fill(marker);
        drawMapTiles(renderer(), timer, grid, mapSprite);
        drawSprite(renderer(), timer, unitArea, unitSprite);
        EXPECT_TRUE(canvas.allPixelsAre(marker));
    }

    // A whole frame whose "PreDraw" advance stays short of the interval.
    TickTimer frameTimer{1.0 / 120.0, 0.0, false};
    canvas.fill(marker);
    // 0.004 is below the 1/120 interval, so beginFrame neither ticks nor clears.
    beginFrame(renderer(), 0.004f, frameTimer);
    drawMapTiles(renderer(), &frameTimer, grid, mapSprite);
    drawSprite(renderer(), &frameTimer, unitArea, unitSprite);
    presentFrame(renderer(), frameTimer);
    EXPECT_TRUE(canvas.allPixelsAre(marker));
    EXPECT_FALSE(frameTimer.ticked);
    // Elapsed holds the float 0.004 widened to double, and presenting a frame that never fired
    // leaves it there.
    EXPECT_EQ(frameTimer.elapsed, static_cast<double>(0.004f));
}

TEST_F(DrawingTest, AFiredFrameIsClearedDrawnAndPresented)
{
    const MapGrid grid{5, 4, tile, std::vector<double>(20, 100.0)};
    TickTimer frameTimer{1.0 / 120.0, 0.005, false};
    canvas.fill(marker);
    // 0.005 + 0.004 = 0.009 reaches 1/120 ≈ 0.00833, so the timer ticks, the canvas is cleared
    // white and about 0.00067 stays in elapsed.
    beginFrame(renderer(), 0.004f, frameTimer);
    EXPECT_TRUE(frameTimer.ticked);
    EXPECT_TRUE(canvas.allPixelsAre(white));
    EXPECT_NEAR(frameTimer.elapsed, 0.009 - 1.0 / 120.0, 1e-9);

    drawMapTiles(renderer(), &frameTimer, grid, Sprite{tileStrip, {0, 0, tile, tile}});
    drawSprite(renderer(), &frameTimer, Area{16.0, 16.0, 64.0, 64.0}, Sprite{unitTexture, {0, 0, 64, 64}});
    presentFrame(renderer(), frameTimer);
    EXPECT_EQ(canvas.pixel(0, 0), tileColours()[7]);
    // Every cell is 100, which is picture 7, and the sprite covers 16 to 79, so (40, 40) is the
    // unit's.
    EXPECT_EQ(canvas.pixel(40, 40), spriteColour);
    // The excess is dropped with the present.
    EXPECT_EQ(frameTimer.elapsed, 0.0);
    EXPECT_FALSE(frameTimer.ticked);
}

TEST_F(DrawingTest, WithoutTheTileStripTheMapIsTheWhiteClearUnderTheUnit)
{
    TickTimer frameTimer{1.0 / 120.0, 0.0, false};
    canvas.fill(marker);
    // 1/60 is over the 1/120 interval, so the frame fires and clears to white.
    beginFrame(renderer(), 1.0f / 60.0f, frameTimer);
    drawMapTiles(renderer(), &frameTimer, MapGrid{5, 4, tile, std::vector<double>(20, 50.0)},
                 Sprite{nullptr, {0, 0, tile, tile}});
    drawSprite(renderer(), &frameTimer, Area{16.0, 16.0, 64.0, 64.0}, Sprite{unitTexture, {0, 0, 64, 64}});
    presentFrame(renderer(), frameTimer);
    // A null strip texture draws no tiles, leaving the white clear in both corners.
    EXPECT_EQ(canvas.pixel(5, 5), white);
    EXPECT_EQ(canvas.pixel(150, 120), white);
    EXPECT_EQ(canvas.pixel(40, 40), spriteColour);

    // And a unit without its sheet draws nothing over the map.
    canvas.fill(marker);
    drawSprite(renderer(), &fired, Area{16.0, 16.0, 64.0, 64.0}, Sprite{nullptr, {0, 0, 64, 64}});
    EXPECT_TRUE(canvas.allPixelsAre(marker));
}

TEST_F(DrawingTest, AGridWhoseCellsDontMatchItsSizeIsNotDrawn)
{
    canvas.fill(marker);
    // A 5 × 4 grid with only three cells draws nothing, not even the cells it has.
    drawMapTiles(renderer(), &fired, MapGrid{5, 4, tile, std::vector<double>(3, 50.0)},
                 Sprite{tileStrip, {0, 0, tile, tile}});
    EXPECT_TRUE(canvas.allPixelsAre(marker));
}

} // namespace
