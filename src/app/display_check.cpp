/*
 * Tells, once SDL video is up, whether it landed on a driver that shows nothing without the user
 * asking for it, and if so builds a message naming the X11 and Wayland displays that could not be
 * used.
 */
#include "app/display_check.h"

#include <SDL_video.h>

#include <cstdlib>
#include <string_view>

namespace {

bool isSet(const char* variable)
{
    return variable != nullptr && *variable != '\0';
}

}  // namespace

std::optional<std::string> missingDisplay()
{
    // SDL itself takes an empty SDL_VIDEODRIVER for none.
    if (isSet(std::getenv("SDL_VIDEODRIVER"))) {
        return std::nullopt;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // Any other driver, or none reported, counts as able to show a window.
    if (driver == nullptr || (std::string_view(driver) != "offscreen" && std::string_view(driver) != "dummy")) {
        return std::nullopt;
    }
    const char* x11Display = std::getenv("DISPLAY");
    std::string reason = isSet(x11Display) ? "cannot open display \"" + std::string(x11Display) + "\""
                                           : std::string("DISPLAY is not set");
    if (const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY"); isSet(waylandDisplay)) {
        reason += "; cannot open Wayland display \"" + std::string(waylandDisplay) + "\"";
    }
    return "No display to show the window on (" + reason + ")";
}
