#include "game_parts.h"

#include <cstdlib>
#include <ctime>

void fillMapAtRandom(flecs::entity map)
{
    MapGrid* grid = map.get_mut<MapGrid>();
    if (grid == nullptr) {
        return;
    }
    // The only start of the generator: two start-ups within one second share a map.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Written in place, row after row; the grid was just made with width × height
    // cells, and nothing else touches it while set-up runs.
    for (std::int32_t i = 0; i < grid->width * grid->height; ++i) {
        grid->cells[static_cast<std::size_t>(i)] = static_cast<double>(std::rand() % 101);
    }
}
