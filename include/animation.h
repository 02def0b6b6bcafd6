#pragma once

#include "components.h"

// "Animate" for one entity: gathers the frame time, steps the frame once for every
// whole frame time gathered (wrapping after the last frame), and points the
// Sprite's source rectangle at the current frame's cell of the sheet. An Animation
// outside its limits (frame time not above zero, fewer than one column or row, a
// frame index outside the sheet) is left alone, its Sprite with it.
void animateSprite(float deltaTime, Sprite& sprite, Animation& animation);
