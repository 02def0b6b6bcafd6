/*
 * Prints log lines to standard output, the label in bright white and the message in normal white,
 * by switching the console's text colour before each part.
 */
#include "console_log.h"

#include "platform/windows_console.h"

#include <iostream>

namespace {

constexpr platform::ConsoleAttribute normalWhite =
    platform::foregroundBlue | platform::foregroundGreen | platform::foregroundRed;
constexpr platform::ConsoleAttribute brightWhite = normalWhite | platform::foregroundIntensity;

}  // namespace

void setConsoleColorBright()
{
    // Looked up once, on the first call, and kept for every later one.
    static const platform::ConsoleHandle standardOutput = platform::standardOutputHandle();
    platform::setConsoleTextAttribute(standardOutput, brightWhite);
}

void setConsoleColorNormal()
{
    static const platform::ConsoleHandle standardOutput = platform::standardOutputHandle();
    platform::setConsoleTextAttribute(standardOutput, normalWhite);
}

void logInfo(std::string message)
{
    setConsoleColorBright();
    std::cout << "INFO: ";
    setConsoleColorNormal();
    std::cout << message << std::endl;
}
