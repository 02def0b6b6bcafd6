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

// Only the foreground is set (bright range when intense): a console's black
// background stands for the terminal's own background, whatever its theme.
std::string escapeSequenceFor(ConsoleAttribute attribute)
{
    const auto bit = [attribute](ConsoleAttribute mask) { return (attribute & mask) != 0 ? 1U : 0U; };
    const int foreground = terminalColour(bit(foregroundBlue), bit(foregroundGreen), bit(foregroundRed)) +
                           (bit(foregroundIntensity) != 0 ? 90 : 30);
    return "\x1b[" + std::to_string(foreground) + "m";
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

void flushStandardOutput()
{
    std::cout.flush();
    std::fflush(stdout);
}

// The terminal whose colour was set last gets its own foreground colour back when
// the process ends, so that what the shell shows after the game is not in the
// log's white. Made on first use, it is destroyed before the standard streams.
class ForegroundRestorer {
public:
    ForegroundRestorer() = default;
    ForegroundRestorer(const ForegroundRestorer&) = delete;
    ForegroundRestorer& operator=(const ForegroundRestorer&) = delete;

    ~ForegroundRestorer()
    {
        if (terminal >= 0 && ::isatty(terminal) == 1) {
            flushStandardOutput();
            writeAll(terminal, "\x1b[39m");
        }
    }

    void remember(int descriptor) { terminal = descriptor; }

private:
    int terminal = -1;
};

void restoreForegroundAtExit(int descriptor)
{
    static ForegroundRestorer restorer;
    restorer.remember(descriptor);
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
    flushStandardOutput();
    restoreForegroundAtExit(handle);
    return writeAll(handle, escapeSequenceFor(attribute));
}

}  // namespace platform

#endif
