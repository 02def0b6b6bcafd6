// The program's start-up failures, as a process started from the project folder
// shows them: one line with SDL's own error text and the exit status of -1.
#include "support/child_process.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    EnvironmentChanges environment;
    std::string output;
};

TEST(ProgramStart, AFailedSetUpStepPrintsSdlsErrorAndEndsWithMinusOne)
{
    // The dummy video driver makes windows but has no accelerated renderer.
    const std::string rendererRefused =
        "Renderer could not be created! SDL Error: Couldn't find matching render driver\n";
    const std::vector<Case> cases{
        {"no video driver", {{"SDL_VIDEODRIVER", "no-such-driver"}},
         "SDL could not initialize! SDL Error: no-such-driver not available\n"},
        {"no accelerated renderer", {{"SDL_VIDEODRIVER", "dummy"}}, rendererRefused},
        // A hint fixed by the environment refuses the program's own; set-up goes on,
        // and the warning's missing line end joins it to the next message.
        {"filtering hint refused",
         {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_RENDER_SCALE_QUALITY", "0"}},
         "Warning: Linear texture filtering not enabled!" + rendererRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryFolder folder;
        const auto output = folder.path() / "stdout.txt";
        ChildProcess program(QUIMBREL_PROGRAM, QUIMBREL_PROJECT_DIR, output, c.environment);
        const std::optional<int> status = program.waitFor(std::chrono::seconds(60));
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_EQ(*status, 255);
        EXPECT_EQ(fileText(output), c.output);
    }
}

}  // namespace
