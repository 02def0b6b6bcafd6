/*
 * Tests TextureCache against real PNG files that each test writes under data/sprites in a fresh
 * working directory. Each texture is checked by drawing it through a software renderer and reading
 * one pixel back. get(name) is the only cache call used. The cases pin down that a name is loaded
 * once and that a failed load stays null for that cache. They also check that names are matched
 * exactly as given, and how a copied cache relates to its original before and after the copy.
 */
#include "texture_cache.h"

#include "support/temporary_folder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rgba {
    std::uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};
constexpr Rgba green{0, 255, 0, 255};

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

SurfacePtr solidSurface(Rgba colour, int width, int height)
{
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    SDL_FillRect(surface.get(), nullptr, SDL_MapRGBA(surface->format, colour.r, colour.g, colour.b, colour.a));
    return surface;
}

// A working directory of its own with a data/sprites folder, and a software renderer
// drawing into a small surface whose pixels the tests read back.
class TextureCacheTest : public ::testing::Test {
protected:
    // Members are built in declaration order: folder exists before cwd enters it, and the relative
    // data/sprites path is then made inside it. Destruction runs backwards, so the renderer goes
    // before its target surface, and the old working directory is restored before the folder is
    // removed.
    TextureCacheTest()
        : cwd(folder.path()), target(solidSurface({0, 0, 0, 255}, 16, 16)),
          renderer(SDL_CreateSoftwareRenderer(target.get()))
    {
        fs::create_directories("data/sprites");
    }

    static fs::path spritePath(const std::string& name) { return fs::path("data/sprites") / name; }

    static void writePng(const std::string& name, Rgba colour, int width = 8, int height = 8)
    {
        fs::create_directories(spritePath(name).parent_path());
        // An ASSERT inside a helper returns from the helper only, so the calling test carries on
        // after a failed save.
        ASSERT_EQ(IMG_SavePNG(solidSurface(colour, width, height).get(), spritePath(name).c_str()), 0)
            << SDL_GetError();
    }

    static void writeBytes(const std::string& name, const std::string& bytes)
    {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the cache reads it.
        std::ofstream(spritePath(name), std::ios::binary) << bytes;
    }

    // The colour the texture shows when drawn over the whole target.
    Rgba drawn(SDL_Texture* texture)
    {
        // Clearing to opaque black first means a texture that draws nothing reads back as black,
        // not as whatever an earlier call left there.
        SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer.get());
        EXPECT_EQ(SDL_RenderCopy(renderer.get(), texture, nullptr, nullptr), 0) << SDL_GetError();
        std::array<std::uint8_t, 4> pixel{};
        // The copy stretches the texture over the whole 16×16 target, so the pixel at (8, 8) shows
        // its colour; a single RGBA32 pixel gives a 4-byte pitch.
        const SDL_Rect centre{8, 8, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(renderer.get(), &centre, SDL_PIXELFORMAT_RGBA32, pixel.data(), 4), 0);
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }

    TemporaryFolder folder;
    WorkingDirectory cwd;
    SurfacePtr target;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
};

TEST_F(TextureCacheTest, LoadsANameOnceAndKeepsItsTexture)
{
    writePng("map.png", red, 256, 32);
    TextureCache cache(renderer.get());

    SDL_Texture* first = cache.get("map.png");
    ASSERT_NE(first, nullptr);
    // A size of 256 by 32 shows that the texture keeps the file's own dimensions.
    int width = 0;
    int height = 0;
    SDL_QueryTexture(first, nullptr, nullptr, &width, &height);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(drawn(first), red);

    // The second request must not read the file again: it is gone by then.
    fs::remove(spritePath("map.png"));
    EXPECT_EQ(cache.get("map.png"), first);
}

TEST_F(TextureCacheTest, MissingFileGivesNullAndIsNeverRetried)
{
    TextureCache cache(renderer.get());
    EXPECT_EQ(cache.get("late.png"), nullptr);

    writePng("late.png", red);
    EXPECT_EQ(cache.get("late.png"), nullptr);

    // The file itself loads: only the cache's memory of the failure keeps it null.
    TextureCache fresh(renderer.get());
    EXPECT_NE(fresh.get("late.png"), nullptr);
}

TEST_F(TextureCacheTest, UnreadableFilesGiveNull)
{
    writePng("good.png", red);
    std::string png;
    {
        std::ifstream in(spritePath("good.png"), std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    writeBytes("empty.png", "");
    writeBytes("garbage.png", "this is not an image at all");
    // This file starts as a valid PNG but stops halfway through its bytes.
    writeBytes("truncated.png", png.substr(0, png.size() / 2));
    fs::create_directories(spritePath("folder.png"));

    TextureCache cache(renderer.get());
    // Each name is requested twice, so both the first failed load and the remembered failure are
    // checked.
    for (const char* name : {"empty.png", "garbage.png", "truncated.png", "folder.png"}) {
        EXPECT_EQ(cache.get(name), nullptr) << name;
        EXPECT_EQ(cache.get(name), nullptr) << name;
    }
    EXPECT_NE(cache.get("good.png"), nullptr);
}

TEST_F(TextureCacheTest, EmptyNameIsTheSpriteFolderAndGivesNull)
{
    writePng("map.png", red);
    TextureCache cache(renderer.get());
    // With an empty name, the path is just the sprite folder; the cache must still load other
    // names afterwards.
    EXPECT_EQ(cache.get(""), nullptr);
    EXPECT_EQ(cache.get(""), nullptr);
    EXPECT_NE(cache.get("map.png"), nullptr);
}

TEST_F(TextureCacheTest, NamesAreComparedByteForByteAndAppendedUnchanged)
{
    writePng("a.png", red);
    writePng("A.png", blue);
    writePng("sub/b.png", green);
    TextureCache cache(renderer.get());

    SDL_Texture* lower = cache.get("a.png");
    SDL_Texture* upper = cache.get("A.png");
    SDL_Texture* dotted = cache.get("./a.png");
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(dotted, nullptr);
    EXPECT_EQ(drawn(lower), red);
    EXPECT_EQ(drawn(upper), blue);
    // Another spelling of the same file is a separate entry with its own texture.
    EXPECT_NE(dotted, lower);
    EXPECT_EQ(drawn(dotted), red);
    EXPECT_EQ(drawn(cache.get("sub/b.png")), green);

    // A trailing space, a name that exists only under sub/, and an eight-byte name with an
    // embedded NUL must all miss.
    for (const std::string& name : std::vector<std::string>{"a.png ", "b.png", std::string("a.png\0.x", 8)}) {
        EXPECT_EQ(cache.get(name), nullptr) << name;
    }
}

TEST_F(TextureCacheTest, CopiesShareWhatWasLoadedAndAreIndependentAfterwards)
{
    writePng("a.png", red);
    writePng("b.png", blue);
    writePng("c.png", green);
    TextureCache original(renderer.get());
    SDL_Texture* shared = original.get("a.png");
    ASSERT_NE(shared, nullptr);

    // Entries loaded before the copy are shared, so the copy returns the same pointer without
    // loading the file again.
    TextureCache copy(original);
    EXPECT_EQ(copy.get("a.png"), shared);

    // A name loaded through one cache is loaded again, as a texture of its own,
    // by the other.
    SDL_Texture* copyB = copy.get("b.png");
    SDL_Texture* originalB = original.get("b.png");
    ASSERT_NE(copyB, nullptr);
    ASSERT_NE(originalB, nullptr);
    EXPECT_NE(copyB, originalB);
    EXPECT_EQ(drawn(copyB), blue);
    EXPECT_EQ(drawn(originalB), blue);

    // The copy has no entry for what the original loaded after the copy was made:
    // it goes to the file system, which no longer has the file.
    ASSERT_NE(original.get("c.png"), nullptr);
    fs::remove(spritePath("c.png"));
    EXPECT_EQ(copy.get("c.png"), nullptr);
}

TEST_F(TextureCacheTest, DestroyingACopyLeavesItsTexturesUsable)
{
    writePng("a.png", red);
    writePng("b.png", blue);
    TextureCache original(renderer.get());
    ASSERT_NE(original.get("a.png"), nullptr);

    SDL_Texture* fromCopy = nullptr;
    {
        TextureCache copy(original);
        fromCopy = copy.get("b.png");
        ASSERT_NE(fromCopy, nullptr);
    }
    // This draw happens after the copy's scope has ended, so the texture it loaded must outlive
    // the copy.
    EXPECT_EQ(drawn(fromCopy), blue);
    EXPECT_EQ(drawn(original.get("a.png")), red);
}

}  // namespace
