#pragma once

#include <optional>
#include <string>

// Finding no display, SDL brings its video up on a driver that shows nothing
// (offscreen or dummy): window and renderer succeed, and the game would run unseen.
// After SDL_Init, this names the display that is missing in that case, unless the
// user chose the driver through SDL_VIDEODRIVER; nothing when a window can be seen.
std::optional<std::string> missingDisplay();
