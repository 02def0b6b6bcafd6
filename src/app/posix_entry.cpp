// The platform entry where SDL brings no main wrapper of its own: sets the process
// up as a windowed program finds itself on Windows, hands the command line to
// SDL_main and returns its result as the exit status.

#include <SDL_main.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A standard descriptor left closed by whoever started the program would be taken
// by the next file opened, the X connection among them, and the log would be
// written into that. On /dev/null what goes there goes nowhere, as on Windows
// without a console. Run before anything opens a file, each open takes the lowest
// free number, which is the descriptor being filled.
bool fillClosedStandardDescriptors()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        if (::open("/dev/null", O_RDWR) != descriptor) {
            std::perror("/dev/null");
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (!fillClosedStandardDescriptors()) {
        return -1;
    }
    // A write into a pipe nobody reads then fails with EPIPE, as a log write fails
    // quietly on Windows, instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    return SDL_main(argc, argv);
}
