#pragma once

#include "components.h"

// "ChangeNutrients" for one entity: on a tick of the nutrient timer, adds the
// changer's amount to the cell under the centre of the Area, capped at 100.
// map is the "Map" entity's grid, looked up by the caller for every call; null
// when it is gone, and then nothing happens. A centre off the grid changes nothing.
void applyNutrientChange(const TickTimer* nutrientTimer, MapGrid* map,
                         const NutrientChanger& changer, const Area& area);

// "Nutrient Spread" for one grid: on a tick of the nutrient timer, every pair of
// horizontally or vertically adjacent cells that differ by more than 5 moves 1/100
// of the difference from the higher to the lower cell, all pairs judged on the
// values as they stood before the pass.
void spreadNutrients(const TickTimer* nutrientTimer, MapGrid& grid);
