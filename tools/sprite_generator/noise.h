#pragma once

#include <cstdint>

// Deterministic pseudo-random values from integer coordinates, so the generator
// draws the same pictures on every run and every machine.

// A well-mixed 32-bit hash of three integers.
std::uint32_t hashOf(int x, int y, int salt);

// hashOf mapped to [0, 1).
float unitHash(int x, int y, int salt);

// Smooth value noise in [0, 1) with lattice cells of `cellSize` pixels, repeating
// every `period` pixels in both directions so a tile joins its own copies seamlessly.
float tiledNoise(float x, float y, int cellSize, int period, int salt);
