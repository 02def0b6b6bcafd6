#pragma once

// The two Windows console calls the log relies on. On Windows they are the real
// GetStdHandle and SetConsoleTextAttribute; elsewhere this layer gives a terminal
// the same effect with escape sequences, so a log line looks the same there. A
// terminal keeps its own background, and its own foreground comes back at exit.

#include <cstdint>

namespace platform {

#ifdef _WIN32
using ConsoleHandle = void*;  // the platform's HANDLE
#else
using ConsoleHandle = int;    // a file descriptor
#endif

// A console character attribute: foreground bits in the low nibble, background
// bits in the next one, laid out as the Windows console lays them out.
using ConsoleAttribute = std::uint16_t;

inline constexpr ConsoleAttribute foregroundBlue = 0x0001;
inline constexpr ConsoleAttribute foregroundGreen = 0x0002;
inline constexpr ConsoleAttribute foregroundRed = 0x0004;
inline constexpr ConsoleAttribute foregroundIntensity = 0x0008;
inline constexpr ConsoleAttribute backgroundBlue = 0x0010;
inline constexpr ConsoleAttribute backgroundGreen = 0x0020;
inline constexpr ConsoleAttribute backgroundRed = 0x0040;
inline constexpr ConsoleAttribute backgroundIntensity = 0x0080;

// The handle of the process's standard output.
ConsoleHandle standardOutputHandle();

// Text written to the console from now on takes the given colours (on a terminal,
// the foreground colour only). Returns false, with no effect, when the handle is
// no console (a file, a pipe, or nothing). Where the console is a terminal,
// std::cout and C stdout are flushed first so that text already written keeps the
// colours it was written with.
bool setConsoleTextAttribute(ConsoleHandle handle, ConsoleAttribute attribute);

}  // namespace platform
