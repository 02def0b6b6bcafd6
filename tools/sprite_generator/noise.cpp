/*
 * Turns integer coordinates into repeatable pseudo-random values: hashOf mixes three integers,
 * unitHash scales that hash to [0, 1), and tiledNoise blends hashed lattice corners into smooth
 * noise that wraps every period pixels.
 */
#include "noise.h"

#include <cmath>

std::uint32_t hashOf(int x, int y, int salt)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343U;
    h ^= static_cast<std::uint32_t>(y) * 0xd8163841U;
    h ^= static_cast<std::uint32_t>(salt) * 0xcb1ab31fU;
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

float unitHash(int x, int y, int salt)
{
    // The top 24 bits fit a float exactly, so the result never rounds up to 1.
    return static_cast<float>(hashOf(x, y, salt) >> 8) / static_cast<float>(1U << 24);
}

float tiledNoise(float x, float y, int cellSize, int period, int salt)
{
    const int cells = period / cellSize;
    const float gx = x / static_cast<float>(cellSize);
    const float gy = y / static_cast<float>(cellSize);
    const int x0 = static_cast<int>(std::floor(gx));
    const int y0 = static_cast<int>(std::floor(gy));
    const float fx = gx - static_cast<float>(x0);
    const float fy = gy - static_cast<float>(y0);
    // Wraps negative indices too: with 4 cells, -1 becomes 3 and 4 becomes 0, so the last cell
    // blends into the first.
    const auto wrap = [cells](int v) { return ((v % cells) + cells) % cells; };
    const auto corner = [&](int dx, int dy) { return unitHash(wrap(x0 + dx), wrap(y0 + dy), salt); };
    // Eases the blend so its slope is zero at cell edges, hiding the lattice seams.
    const auto smooth = [](float t) { return t * t * (3.0F - 2.0F * t); };
    const float sx = smooth(fx);
    const float sy = smooth(fy);
    const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    return top + (bottom - top) * sy;
}
