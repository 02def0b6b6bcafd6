#pragma once

#include "canvas.h"

// The map's tile strip: `tileCount` square tiles side by side, from barren ground
// (picture 0) to lush grass (the last picture). Each tile joins its own copies
// seamlessly, as neighbouring map cells of equal value show the same picture.
Canvas drawTileStrip(int tileSize, int tileCount);
