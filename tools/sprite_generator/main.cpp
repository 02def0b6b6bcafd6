// Draws the game's two sprite sheets and writes them as PNG files:
//     sprite_generator [output folder]      (default: data/sprites)
// The output is the same on every run, so the committed sheets can be remade at will.

#include "creature_sheet.h"
#include "tile_strip.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "data/sprites";
    if (IMG_Init(IMG_INIT_PNG) == 0) {
        std::fprintf(stderr, "sprite_generator: %s\n", IMG_GetError());
        return 1;
    }
    const bool written = drawTileStrip(32, 8).savePng(folder + "/map.png") &&
                         drawCreatureSheet(64, 3, 2).savePng(folder + "/anim.png");
    IMG_Quit();
    return written ? 0 : 1;
}
