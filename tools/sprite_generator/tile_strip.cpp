#include "tile_strip.h"

#include "noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Keyframes from barren to lush, spread evenly over the strip.
constexpr std::array soilRamp{
    Colour{0.60F, 0.58F, 0.54F}, Colour{0.58F, 0.50F, 0.40F}, Colour{0.52F, 0.40F, 0.28F},
    Colour{0.45F, 0.31F, 0.19F}, Colour{0.40F, 0.27F, 0.16F}, Colour{0.36F, 0.24F, 0.14F},
    Colour{0.32F, 0.21F, 0.12F}, Colour{0.30F, 0.20F, 0.11F},
};
constexpr std::array grassRamp{
    Colour{0.66F, 0.66F, 0.32F}, Colour{0.62F, 0.64F, 0.30F}, Colour{0.52F, 0.62F, 0.25F},
    Colour{0.42F, 0.60F, 0.22F}, Colour{0.33F, 0.56F, 0.20F}, Colour{0.25F, 0.52F, 0.18F},
    Colour{0.17F, 0.46F, 0.15F}, Colour{0.08F, 0.35F, 0.11F},
};
// Share of the tile that grass covers.
constexpr std::array coverageRamp{0.0F, 0.04F, 0.15F, 0.35F, 0.60F, 0.85F, 1.0F, 1.0F};

constexpr Colour pebble{0.75F, 0.73F, 0.69F};
constexpr Colour flowerYellow{0.98F, 0.88F, 0.30F};
constexpr Colour flowerWhite{0.96F, 0.96F, 0.92F};

// Salts keep the noise fields of the different features unrelated.
constexpr int soilSalt = 11;
constexpr int crackSalt = 23;
constexpr int pebbleSalt = 37;
constexpr int grassSalt = 41;
constexpr int bladeSalt = 53;
constexpr int flowerSalt = 67;

template <typename T, std::size_t N>
T sampleRamp(const std::array<T, N>& ramp, float at)
{
    const float position = std::clamp(at, 0.0F, 1.0F) * static_cast<float>(N - 1);
    const auto lower = static_cast<std::size_t>(std::floor(position));
    const std::size_t upper = std::min(lower + 1, N - 1);
    const float amount = position - static_cast<float>(lower);
    if constexpr (std::is_same_v<T, Colour>) {
        return mix(ramp[lower], ramp[upper], amount);
    } else {
        return ramp[lower] + (ramp[upper] - ramp[lower]) * amount;
    }
}

Colour soilAt(int x, int y, int size, float lushness)
{
    const float shade = 0.86F + 0.24F * tiledNoise(static_cast<float>(x), static_cast<float>(y), 8, size, soilSalt) +
                        0.08F * (unitHash(x, y, soilSalt) - 0.5F);
    Colour colour = scaled(sampleRamp(soilRamp, lushness), shade);

    // Dry ground cracks and shows stones; both are gone once the soil is rich.
    const float cracks = std::fmax(0.0F, 1.0F - 5.0F * lushness);
    const float stones = std::fmax(0.0F, 1.0F - 3.0F * lushness);
    const float ridge = std::fabs(
        tiledNoise(static_cast<float>(x), static_cast<float>(y), 8, size, crackSalt) - 0.5F);
    if (ridge < 0.04F * cracks) {
        colour = scaled(colour, 0.62F);
    } else if (unitHash(x / 2, y / 2, pebbleSalt) < 0.06F * stones) {
        colour = scaled(pebble, 0.9F + 0.2F * unitHash(x, y, pebbleSalt));
    }
    return colour;
}

Colour grassAt(int x, int y, int size, float lushness)
{
    // Each column of pixels is a row of blades with lighter tips; the blade length
    // divides the tile size so the pattern repeats across tiles.
    constexpr int bladeLength = 8;
    const int offset = static_cast<int>(unitHash(x, 0, bladeSalt) * static_cast<float>(size));
    const float along = static_cast<float>((y + offset) % bladeLength) / bladeLength;
    const float shade = 0.72F + 0.40F * (1.0F - along) + 0.10F * (unitHash(x, 1, bladeSalt) - 0.5F);
    return scaled(sampleRamp(grassRamp, lushness), shade);
}

// Where grass grows first: the same field for every tile, so each lusher tile keeps
// the grass of the one before and adds to it.
std::vector<float> grassField(int size)
{
    std::vector<float> field;
    field.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            field.push_back(0.7F * tiledNoise(fx, fy, 8, size, grassSalt) +
                            0.3F * tiledNoise(fx, fy, 4, size, grassSalt + 1));
        }
    }
    return field;
}

// The field value below which the given share of the tile lies.
float thresholdFor(std::vector<float> field, float share)
{
    if (share <= 0.0F) {
        return -1.0F;
    }
    if (share >= 1.0F) {
        return 2.0F;
    }
    const auto index = static_cast<std::size_t>(share * static_cast<float>(field.size()));
    std::nth_element(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(index), field.end());
    return field[index];
}

}  // namespace

Canvas drawTileStrip(int tileSize, int tileCount)
{
    Canvas strip(tileSize * tileCount, tileSize);
    const std::vector<float> field = grassField(tileSize);
    for (int tile = 0; tile < tileCount; ++tile) {
        const float lushness = tileCount > 1 ? static_cast<float>(tile) / static_cast<float>(tileCount - 1) : 1.0F;
        const float threshold = thresholdFor(field, sampleRamp(coverageRamp, lushness));
        const float bloom = std::fmax(0.0F, lushness - 0.9F);
        for (int y = 0; y < tileSize; ++y) {
            for (int x = 0; x < tileSize; ++x) {
                const float here = field[static_cast<std::size_t>(y * tileSize + x)];
                Colour colour = here < threshold ? grassAt(x, y, tileSize, lushness)
                                                 : soilAt(x, y, tileSize, lushness);
                const float flower = unitHash(x, y, flowerSalt);
                if (flower < 0.25F * bloom) {
                    colour = flower < 0.12F * bloom ? flowerYellow : flowerWhite;
                }
                strip.at(tile * tileSize + x, y) = colour;
            }
        }
    }
    return strip;
}
