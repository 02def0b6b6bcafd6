#pragma once

#include "components.h"

#include <SDL_render.h>

// "PreDraw": the frame timer's second advance of the frame; when it reaches the
// interval the renderer is cleared and the flag raised, which opens this frame to
// the drawing bodies below.
void beginFrame(SDL_Renderer* renderer, float deltaTime, TickTimer& frameTimer);

// "DrawMap": when the frame timer has fired, one tile picture per cell, in index
// order, the picture chosen by the cell's value from a horizontal strip.
void drawMapTiles(SDL_Renderer* renderer, const TickTimer* frameTimer, const MapGrid& grid,
                  const Sprite& sprite);

// "DrawSprites": when the frame timer has fired, the sprite's current source
// rectangle at the Area, truncated to whole pixels.
void drawSprite(SDL_Renderer* renderer, const TickTimer* frameTimer, const Area& area,
                const Sprite& sprite);

// "PostDraw": when the frame timer has fired, presents the frame and restarts the
// timer from zero.
void presentFrame(SDL_Renderer* renderer, TickTimer& frameTimer);
