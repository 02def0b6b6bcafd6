// The committed sprite sheets have the layout the game draws them with, and the
// generator still makes exactly them.

#include "support/temporary_folder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr release SDL surfaces with SDL_FreeSurface when it goes out of scope.
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct Rgba {
    std::uint8_t r, g, b, a;
    // The defaulted comparison checks all four channels. Comparisons of whole pixel vectors rely
    // on it.
    bool operator==(const Rgba&) const = default;
};

// A PNG decoded to RGBA bytes, whatever format the file stores.
class Picture {
public:
    explicit Picture(const std::string& path)
    {
        // The loaded surface is freed when the constructor ends, after it has been converted. On a
        // load failure the test is marked failed but keeps running, and surface stays null.
        const SurfacePtr loaded(IMG_Load(path.c_str()));
        if (!loaded) {
            ADD_FAILURE() << path << ": " << IMG_GetError();
            return;
        }
        // After the conversion each pixel is four bytes in r, g, b, a order, which is the layout
        // at() reads. If the conversion fails, surface is null and valid() is false.
        surface.reset(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    }

    bool valid() const { return surface != nullptr; }
    // These and at() dereference surface, so callers check valid() first.
    int width() const { return surface->w; }
    int height() const { return surface->h; }

    Rgba at(int x, int y) const
    {
        // Rows are reached through pitch, the stored bytes per row, which can be larger than 4 *
        // width. Coordinates are not checked against the size.
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
        return {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
    }

    // The cells of a grid of `size` × `size` pixels, numbered row by row.
    std::vector<Rgba> cell(int index, int size) const
    {
        // For the 192-pixel-wide animation sheet and 64-pixel cells there are 3 columns, so cell 4
        // starts at left 64 and top 64.
        const int columns = width() / size;
        const int left = (index % columns) * size;
        const int top = (index / columns) * size;
        std::vector<Rgba> pixels;
        for (int y = top; y < top + size; ++y) {
            for (int x = left; x < left + size; ++x) {
                pixels.push_back(at(x, y));
            }
        }
        return pixels;
    }

    std::vector<Rgba> all() const
    {
        std::vector<Rgba> pixels;
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                pixels.push_back(at(x, y));
            }
        }
        return pixels;
    }

private:
    SurfacePtr surface;
};

const std::string sprites = QUIMBREL_SPRITE_DIR;
constexpr int tileSize = 32;
// The map strip is 8 tiles of 32 pixels side by side, 256 × 32. The 6 animation frames of 64
// pixels sit in 3 columns and 2 rows, 192 × 128.
constexpr int tileCount = 8;
constexpr int frameSize = 64;
constexpr int frameCount = 6;

void expectPairwiseDifferent(const Picture& sheet, int count, int size)
{
    // Every pair is compared once: 28 comparisons for 8 tiles and 15 for 6 frames.
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            EXPECT_NE(sheet.cell(i, size), sheet.cell(j, size)) << "cells " << i << " and " << j;
        }
    }
}

TEST(SpriteSheets, HaveTheSizesTheGameCutsThemBy)
{
    struct Case {
        const char* name;
        int width;
        int height;
    };
    for (const Case c : {Case{"map.png", tileSize * tileCount, tileSize},
                         Case{"anim.png", frameSize * 3, frameSize * 2}}) {
        const Picture sheet(sprites + "/" + c.name);
        ASSERT_TRUE(sheet.valid()) << c.name;
        EXPECT_EQ(sheet.width(), c.width) << c.name;
        EXPECT_EQ(sheet.height(), c.height) << c.name;
    }
}

TEST(SpriteSheets, MapTilesAreOpaqueDistinctAndGrowGreener)
{
    const Picture strip(sprites + "/map.png");
    ASSERT_TRUE(strip.valid());
    expectPairwiseDifferent(strip, tileCount, tileSize);

    // The map is drawn over the white clear colour: a see-through pixel would show it.
    for (const Rgba& pixel : strip.all()) {
        ASSERT_EQ(pixel.a, 255);
    }

    // Picture 0 is barren ground, picture 7 lush grass, and no picture has clearly
    // less green cover than the one before it (flowers take a little of the lushest).
    std::vector<double> greenShare;
    for (int tile = 0; tile < tileCount; ++tile) {
        const std::vector<Rgba> pixels = strip.cell(tile, tileSize);
        int green = 0;
        for (const Rgba& p : pixels) {
            // A pixel counts as green when its green channel exceeds both red and blue by more
            // than 10.
            green += p.g > p.r + 10 && p.g > p.b + 10 ? 1 : 0;
        }
        greenShare.push_back(static_cast<double>(green) / static_cast<double>(pixels.size()));
    }
    EXPECT_LT(greenShare.front(), 0.01);
    EXPECT_GT(greenShare.back(), 0.9);
    for (int tile = 1; tile < tileCount; ++tile) {
        // A tile may have up to 5 percentage points less green than the tile before it without
        // failing.
        EXPECT_GE(greenShare[tile], greenShare[tile - 1] - 0.05) << "picture " << tile;
    }
}

TEST(SpriteSheets, AnimationFramesDifferAndStandOnATransparentBackground)
{
    const Picture sheet(sprites + "/anim.png");
    ASSERT_TRUE(sheet.valid());
    expectPairwiseDifferent(sheet, frameCount, frameSize);

    for (int frame = 0; frame < frameCount; ++frame) {
        // The same 3-column layout that cell() derives from the sheet width.
        const int left = (frame % 3) * frameSize;
        const int top = (frame / 3) * frameSize;
        const int right = left + frameSize - 1;
        const int bottom = top + frameSize - 1;
        for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}}) {
            EXPECT_EQ(sheet.at(x, y).a, 0) << "frame " << frame << " corner " << x << "," << y;
        }
        // Each frame shows the creature, not an empty cell.
        int opaque = 0;
        for (const Rgba& p : sheet.cell(frame, frameSize)) {
            opaque += p.a == 255 ? 1 : 0;
        }
        // More than a tenth of 64 × 64 = 4096 pixels, so at least 410 pixels must be fully opaque.
        EXPECT_GT(opaque, frameSize * frameSize / 10) << "frame " << frame;
    }
}

TEST(SpriteSheets, GeneratorMakesExactlyTheCommittedSheets)
{
    const TemporaryFolder output;
    // Both paths are quoted so that spaces in them survive the shell that std::system runs. The
    // generator is given the temporary folder as its only argument.
    const std::string command =
        std::string("\"") + QUIMBREL_SPRITE_GENERATOR + "\" \"" + output.path().string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : {"map.png", "anim.png"}) {
        const Picture committed(sprites + "/" + name);
        const Picture generated((output.path() / name).string());
        ASSERT_TRUE(committed.valid() && generated.valid()) << name;
        ASSERT_EQ(generated.width(), committed.width()) << name;
        ASSERT_EQ(generated.height(), committed.height()) << name;
        // Decoded pixels are compared, not file bytes, so a differently encoded PNG with the same
        // pixels still passes.
        EXPECT_TRUE(generated.all() == committed.all()) << name << " differs from the generator's output";
    }
}

}  // namespace
