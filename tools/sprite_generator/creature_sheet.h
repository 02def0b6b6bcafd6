#pragma once

#include "canvas.h"

// The unit's sprite sheet: a round critter waddling in place, one frame per cell,
// `columns` × `rows` cells of `frameSize` pixels numbered row by row, on a
// transparent background. The frames make one loop of its walk.
Canvas drawCreatureSheet(int frameSize, int columns, int rows);
