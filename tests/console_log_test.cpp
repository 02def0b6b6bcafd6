#include "console_log.h"

#include "platform/windows_console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const std::string bright = "\x1b[0;97;40m";
const std::string normal = "\x1b[0;37;40m";

// Everything that can still be read from the descriptor until its writers are gone
// (end of file on a pipe, EIO on a terminal's master side).
std::string readToEnd(int fd)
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

// Runs the body in a child process whose standard output is `output`, so the test
// process's own standard output stays untouched.
void runWithStandardOutput(int output, const std::function<void()>& body, const std::vector<int>& closeInChild)
{
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (const int fd : closeInChild) {
            ::close(fd);
        }
        ::dup2(output, STDOUT_FILENO);
        ::close(output);
        body();
        std::cout.flush();
        std::fflush(nullptr);
        ::_exit(0);
    }
}

void expectChildSucceeded()
{
    int status = 0;
    ASSERT_GT(::wait(&status), 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::string outputOnTerminal(const std::function<void()>& body)
{
    RawTerminal terminal;
    runWithStandardOutput(terminal.slave, body, {terminal.master});
    terminal.closeSlave();
    std::string bytes = readToEnd(terminal.master);
    expectChildSucceeded();
    return bytes;
}

std::string outputToPipe(const std::function<void()>& body)
{
    int ends[2];
    if (::pipe(ends) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    runWithStandardOutput(ends[1], body, {ends[0]});
    ::close(ends[1]);
    std::string bytes = readToEnd(ends[0]);
    ::close(ends[0]);
    expectChildSucceeded();
    return bytes;
}

std::string outputToFile(const std::function<void()>& body)
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        ADD_FAILURE() << "tmpfile failed";
        return {};
    }
    runWithStandardOutput(::fileno(file), body, {});
    expectChildSucceeded();
    std::rewind(file);
    std::string bytes;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        bytes.push_back(static_cast<char>(c));
    }
    std::fclose(file);
    return bytes;
}

// The messages the game logs, and the edge cases of the format.
const std::vector<std::string> messages{"Starting up", "Initializing prefabs", "", "two\nlines\r\nand more\n"};

void logAll()
{
    for (const std::string& message : messages) {
        logInfo(message);
    }
}

TEST(ConsoleLog, FileAndPipeGetExactlyThePlainLines)
{
    std::string expected;
    for (const std::string& message : messages) {
        expected += "INFO: " + message + "\n";
    }
    EXPECT_EQ(outputToFile(logAll), expected);
    EXPECT_EQ(outputToPipe(logAll), expected);
}

TEST(ConsoleLog, TerminalShowsThePrefixBrightAndTheMessageNormal)
{
    std::string expected;
    for (const std::string& message : messages) {
        expected += bright + "INFO: " + normal + message + "\n";
    }
    EXPECT_EQ(outputOnTerminal(logAll), expected);
}

TEST(ConsoleLog, TextWrittenBeforeKeepsItsPlaceAheadOfTheColourChange)
{
    const std::string output = outputOnTerminal([] {
        std::printf("printed ");
        std::cout << "streamed ";
        logInfo("message");
        std::cout << "after";
    });
    EXPECT_EQ(output, "printed streamed " + bright + "INFO: " + normal + "message\nafter");
}

TEST(ConsoleLog, ColourRoutinesAloneWriteOnlyTheirSequences)
{
    EXPECT_EQ(outputOnTerminal([] {
                  setConsoleColorNormal();
                  setConsoleColorBright();
              }),
              normal + bright);
    EXPECT_EQ(outputToFile([] {
                  setConsoleColorBright();
                  setConsoleColorNormal();
              }),
              "");
}

TEST(WindowsConsoleLayer, AttributesBecomeTheMatchingTerminalColours)
{
    struct Case {
        platform::ConsoleAttribute attribute;
        std::string sequence;
    };
    const std::vector<Case> cases{
        {0x0F, "\x1b[0;97;40m"},  // bright white
        {0x07, "\x1b[0;37;40m"},  // normal white
        {0x00, "\x1b[0;30;40m"},
        {0x01, "\x1b[0;34;40m"},  // blue
        {0x0C, "\x1b[0;91;40m"},  // bright red
        {0x06, "\x1b[0;33;40m"},  // red and green: yellow
        {0x1E, "\x1b[0;93;44m"},  // bright yellow on blue
        {0xF0, "\x1b[0;30;107m"}, // black on bright white
    };
    for (const Case& c : cases) {
        RawTerminal terminal;
        EXPECT_TRUE(platform::setConsoleTextAttribute(terminal.slave, c.attribute));
        terminal.closeSlave();
        EXPECT_EQ(readToEnd(terminal.master), c.sequence) << "attribute " << c.attribute;
    }
}

TEST(WindowsConsoleLayer, AnythingButATerminalIsLeftAlone)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_FALSE(platform::setConsoleTextAttribute(ends[1], 0x0F));
    ::close(ends[1]);
    EXPECT_EQ(readToEnd(ends[0]), "");
    ::close(ends[0]);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(platform::setConsoleTextAttribute(::fileno(file), 0x0F));
    struct stat written {};
    ASSERT_EQ(::fstat(::fileno(file), &written), 0);
    EXPECT_EQ(written.st_size, 0);
    std::fclose(file);

    const int closed = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(closed, 0);
    ::close(closed);
    EXPECT_FALSE(platform::setConsoleTextAttribute(closed, 0x0F));
}

}  // namespace
