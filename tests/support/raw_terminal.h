#pragma once

// A terminal whose output a test reads byte for byte, and reading a descriptor to
// its end.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// Everything that can still be read from the descriptor until its writers are gone
// (end of file on a pipe, EIO on a terminal's master side).
inline std::string readToEnd(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // Only a guard against a hung child; the output arrives at once.
        if (::poll(&ready, 1, 10'000) <= 0) {
            ADD_FAILURE() << "no end of output";
            return bytes;
        }
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

// A terminal with no line processing, so that what is read on the master side is
// byte for byte what was written to the slave.
struct RawTerminal {
    int master = -1;
    int slave = -1;
    RawTerminal()
    {
        termios raw{};
        ::cfmakeraw(&raw);
        if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
        }
    }
    ~RawTerminal()
    {
        closeSlave();
        if (master >= 0) {
            ::close(master);
        }
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    void closeSlave()
    {
        if (slave >= 0) {
            ::close(slave);
            slave = -1;
        }
    }
};
