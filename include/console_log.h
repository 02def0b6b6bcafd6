#pragma once

#include <string>

// One informational line on standard output: "INFO: " in bright white, then the
// message in normal white, then a line end. The console is left in normal white.
void logInfo(std::string message);

// Console text attributes for the log's colours; no effect when standard output is
// not a console.
void setConsoleColorBright();
void setConsoleColorNormal();
