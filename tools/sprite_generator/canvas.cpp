/*
 * Holds a picture as a row-major vector of float Colours and writes it to a PNG through an SDL
 * RGBA32 surface, turning each channel into a byte on the way. mix and scaled are the colour
 * helpers used while painting; any values they push outside 0 to 1 are clamped only when savePng
 * writes them.
 */
#include "canvas.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

Colour mix(const Colour& from, const Colour& to, float amount)
{
    // The result is not clamped: amount 0.25 from 0.2 to 0.6 gives 0.3, and amounts outside 0 to 1
    // extrapolate.
    const auto lerp = [amount](float a, float b) { return a + (b - a) * amount; };
    return {lerp(from.red, to.red), lerp(from.green, to.green), lerp(from.blue, to.blue),
            lerp(from.alpha, to.alpha)};
}

Colour scaled(const Colour& colour, float factor)
{
    return {colour.red * factor, colour.green * factor, colour.blue * factor, colour.alpha};
}

Canvas::Canvas(int width, int height)
    : pixelWidth(width), pixelHeight(height),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Colour{0, 0, 0, 0})
{
}

Colour& Canvas::at(int x, int y)
{
    // There is no bounds check, so (x, y) must lie inside the canvas; the size_t casts keep y ·
    // width from overflowing int.
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(pixelWidth) +
                  static_cast<std::size_t>(x)];
}

const Colour& Canvas::at(int x, int y) const
{
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(pixelWidth) +
                  static_cast<std::size_t>(x)];
}

namespace {

std::uint8_t toByte(float channel)
{
    // The value is clamped, then rounded to nearest: 0.5 gives 127.5 and so 128, while 1.2 gives
    // 255.
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0F, 1.0F) * 255.0F));
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

}  // namespace

bool Canvas::savePng(const std::string& path) const
{
    const std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(
        SDL_CreateRGBSurfaceWithFormat(0, pixelWidth, pixelHeight, 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface) {
        std::fprintf(stderr, "sprite_generator: %s\n", SDL_GetError());
        return false;
    }
    auto* bytes = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = 0; y < pixelHeight; ++y) {
        // Rows are stepped by pitch, which may be wider than four bytes per pixel.
        std::uint8_t* row = bytes + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        for (int x = 0; x < pixelWidth; ++x) {
            const Colour& colour = at(x, y);
            // A fully transparent pixel is stored as transparent black, so that the
            // sheet's empty areas are exactly zero.
            const bool empty = toByte(colour.alpha) == 0;
            // Emptiness is judged after rounding, so an alpha below 0.5/255, such as 0.001, also
            // zeroes the colour channels.
            row[4 * x + 0] = empty ? 0 : toByte(colour.red);
            row[4 * x + 1] = empty ? 0 : toByte(colour.green);
            row[4 * x + 2] = empty ? 0 : toByte(colour.blue);
            row[4 * x + 3] = toByte(colour.alpha);
        }
    }
    if (IMG_SavePNG(surface.get(), path.c_str()) != 0) {
        std::fprintf(stderr, "sprite_generator: can't write %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    return true;
}
