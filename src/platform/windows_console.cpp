#include "platform/windows_console.h"

#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <type_traits>

namespace platform {

static_assert(std::is_same_v<ConsoleHandle, HANDLE>);
static_assert(foregroundBlue == FOREGROUND_BLUE && foregroundGreen == FOREGROUND_GREEN &&
              foregroundRed == FOREGROUND_RED && foregroundIntensity == FOREGROUND_INTENSITY);
static_assert(backgroundBlue == BACKGROUND_BLUE && backgroundGreen == BACKGROUND_GREEN &&
              backgroundRed == BACKGROUND_RED && backgroundIntensity == BACKGROUND_INTENSITY);

ConsoleHandle standardOutputHandle()
{
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

bool setConsoleTextAttribute(ConsoleHandle handle, ConsoleAttribute attribute)
{
    return SetConsoleTextAttribute(handle, attribute) != 0;
}

}  // namespace platform

#else

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace platform {
namespace {

// Terminal colour numbers run red = 1, green = 2, blue = 4, the reverse of the
// console's bit order, so the three colour bits are swapped around.
int terminalColour(unsigned blue, unsigned green, unsigned red)
{
    return static_cast<int>(red | green << 1 | blue << 2);
}

// The whole attribute is set at once, as the console does: reset, then the
// foreground colour (bright range when intense), then the background colour.
std::string escapeSequenceFor(ConsoleAttribute attribute)
{
    const auto bit = [attribute](ConsoleAttribute mask) { return (attribute & mask) != 0 ? 1U : 0U; };
    const int foreground = terminalColour(bit(foregroundBlue), bit(foregroundGreen), bit(foregroundRed)) +
                           (bit(foregroundIntensity) != 0 ? 90 : 30);
    const int background = terminalColour(bit(backgroundBlue), bit(backgroundGreen), bit(backgroundRed)) +
                           (bit(backgroundIntensity) != 0 ? 100 : 40);
    return "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background) + "m";
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(result);
    }
    return true;
}

}  // namespace

ConsoleHandle standardOutputHandle()
{
    return STDOUT_FILENO;
}

bool setConsoleTextAttribute(ConsoleHandle handle, ConsoleAttribute attribute)
{
    if (::isatty(handle) != 1) {
        return false;
    }
    std::cout.flush();
    std::fflush(stdout);
    return writeAll(handle, escapeSequenceFor(attribute));
}

}  // namespace platform

#endif
