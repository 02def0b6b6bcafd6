/*
 * Gives tests a real SDL software renderer whose target is a 32-bit RGBA surface owned by
 * SoftwareCanvas. A test hands renderer() to the code under test, then reads the result back with
 * pixel() or allPixelsAre(). fill() paints the surface directly, without the renderer. strip()
 * builds solid-block textures from colour lists such as tileColours(), and each texture stays
 * alive until the canvas is destroyed. Rgba is the colour type in both directions, with equality
 * and stream output for assertions.
 */
#pragma once

// A real SDL software renderer drawing into an RGBA surface whose pixels the tests
// read back, plus solid-colour textures to draw with.

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct Rgba {
    std::uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// Prints the channels as ints, because a std::uint8_t would otherwise be written as a character;
// gtest uses this when an Rgba comparison fails.
inline std::ostream& operator<<(std::ostream& out, const Rgba& colour)
{
    return out << "rgba(" << int{colour.r} << ", " << int{colour.g} << ", " << int{colour.b} << ", "
               << int{colour.a} << ")";
}

inline constexpr Rgba white{255, 255, 255, 255};
inline constexpr Rgba marker{0, 0, 0, 255};

// Eight clearly different colours, one per tile picture of the map strip.
inline const std::vector<Rgba>& tileColours()
{
    static const std::vector<Rgba> colours{
        {200, 0, 0, 255},   {0, 200, 0, 255},   {0, 0, 200, 255},   {200, 200, 0, 255},
        {200, 0, 200, 255}, {0, 200, 200, 255}, {100, 50, 0, 255},  {50, 0, 100, 255},
    };
    return colours;
}

inline constexpr Rgba spriteColour{255, 128, 0, 255};

class SoftwareCanvas {
public:
    SoftwareCanvas(int width, int height)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32)),
          renderer_(surface_ ? SDL_CreateSoftwareRenderer(surface_.get()) : nullptr)
    {
        // A failed surface leaves the renderer null as well, so this one check covers both SDL
        // calls.
        if (!renderer_) {
            throw std::runtime_error(std::string("software renderer: ") + SDL_GetError());
        }
        // The game's renderer draws, and so clears, in white.
        SDL_SetRenderDrawColor(renderer_.get(), 255, 255, 255, 255);
    }

    SDL_Renderer* renderer() const { return renderer_.get(); }

    Rgba pixel(int x, int y) const
    {
        // There is no bounds check, so x must lie in [0, width) and y in [0, height). Rows are
        // found through pitch and each pixel takes four bytes, and memcpy reads the word without
        // depending on its alignment.
        const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
        std::uint32_t value = 0;
        std::memcpy(&value, row + x * 4, sizeof value);
        Rgba colour{};
        // Decoding goes through the surface's own format, so the channels come out in the right
        // order whatever the byte order of the word.
        SDL_GetRGBA(value, surface_->format, &colour.r, &colour.g, &colour.b, &colour.a);
        return colour;
    }

    // Paints the whole target directly, past the renderer, so that any later
    // renderer call shows.
    void fill(Rgba colour)
    {
        SDL_FillRect(surface_.get(), nullptr,
                     SDL_MapRGBA(surface_->format, colour.r, colour.g, colour.b, colour.a));
    }

    bool allPixelsAre(Rgba colour) const
    {
        for (int y = 0; y < surface_->h; ++y) {
            for (int x = 0; x < surface_->w; ++x) {
                if (!(pixel(x, y) == colour)) {
                    return false;
                }
            }
        }
        return true;
    }

    // A texture of side-by-side blocks, one solid colour each.
    SDL_Texture* strip(const std::vector<Rgba>& colours, int blockWidth, int blockHeight)
    {
        // For example, eight colours with 32-pixel blocks give a texture 256 pixels wide, and
        // block i starts at x = 32·i.
        const auto width = static_cast<int>(colours.size()) * blockWidth;
        std::unique_ptr<SDL_Surface, SurfaceDeleter> image(
            SDL_CreateRGBSurfaceWithFormat(0, width, blockHeight, 32, SDL_PIXELFORMAT_RGBA32));
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const SDL_Rect block{static_cast<int>(i) * blockWidth, 0, blockWidth, blockHeight};
            const Rgba& c = colours[i];
            SDL_FillRect(image.get(), &block, SDL_MapRGBA(image->format, c.r, c.g, c.b, c.a));
        }
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_.get(), image.get());
        if (texture == nullptr) {
            throw std::runtime_error(std::string("texture: ") + SDL_GetError());
        }
        // The canvas keeps ownership and destroys the texture itself, so the returned pointer is
        // borrowed and is valid for the canvas's lifetime; the intermediate surface is freed on
        // return.
        textures_.emplace_back(texture);
        return texture;
    }

private:
    struct SurfaceDeleter {
        void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
    };
    struct RendererDeleter {
        void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };

    // surface_ is declared before renderer_, which needs it during construction, and so it is
    // destroyed after the renderer that draws into it.
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    // Declared after the renderer, so destroyed before it.
    std::vector<std::unique_ptr<SDL_Texture, TextureDeleter>> textures_;
};
