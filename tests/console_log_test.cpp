/*
 * Tests logInfo and the console colour routines by running them in a forked child whose standard
 * output is a pseudo-terminal, a pipe or a temporary file, then comparing the bytes that arrive.
 * Each message goes out as "INFO: " plus its text and a line end. Only a terminal also gets colour
 * sequences around the prefix, plus one foreground reset when the child exits. The platform
 * layer's setConsoleTextAttribute is tested on its own: it turns console attributes into terminal
 * colour sequences and writes nothing to other kinds of output.
 */
#include "console_log.h"

#include "platform/windows_console.h"
#include "support/raw_terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Foreground colours only: the terminal's own background stays. At exit the
// terminal's own foreground comes back.
const std::string bright = "\x1b[97m";
const std::string normal = "\x1b[37m";
const std::string restored = "\x1b[39m";

// Runs the body in a child process whose standard output is `output`, so the test
// process's own standard output stays untouched. The child ends as a program does,
// through exit, so what the log does at the end shows too.
void runWithStandardOutput(int output, const std::function<void()>& body, const std::vector<int>& closeInChild)
{
    // Flushes both streams before forking, so text still buffered in the parent is not written a
    // second time by the child.
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // A failed fork makes this assertion return from the function; the caller's wait then fails
    // too.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Closes the descriptors the parent reads from, so the child keeps only the output it
        // writes to.
        for (const int fd : closeInChild) {
            ::close(fd);
        }
        ::dup2(output, STDOUT_FILENO);
        ::close(output);
        body();
        // The child calls exit instead of returning, so it never runs the rest of the test
        // program; exit also flushes stdio and runs exit handlers, where the log's final reset
        // shows.
        std::exit(0);
    }
}

void expectChildSucceeded()
{
    int status = 0;
    ASSERT_GT(::wait(&status), 0);
    // Status 0 means the body finished and the child ended through exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::string outputOnTerminal(const std::function<void()>& body)
{
    RawTerminal terminal;
    runWithStandardOutput(terminal.slave, body, {terminal.master});
    // The parent drops its slave end, so only the child's copy keeps the terminal open and reading
    // the master can end once the child exits.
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
    // The write end is already closed here; if the parent still held it open, reading would never
    // reach end of file.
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
    // Waits before reading: the child shares the file and its offset, so every write is done and
    // rewind starts from the first byte.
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

// Logs every message in order; the empty one and the one with inner line ends cover the format's
// edge cases.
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
        // Line ends inside a message pass through unchanged with one more appended, and an empty
        // message still gives a whole line.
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
    // The reset appears only once, after the last message, when the child exits.
    EXPECT_EQ(outputOnTerminal(logAll), expected + restored);
}

TEST(ConsoleLog, TextWrittenBeforeKeepsItsPlaceAheadOfTheColourChange)
{
    const std::string output = outputOnTerminal([] {
        std::printf("printed ");
        std::cout << "streamed ";
        logInfo("message");
        std::cout << "after";
    });
    // Text from printf and cout arrives before the colour sequence, so standard output must be
    // emptied before the sequence is written.
    EXPECT_EQ(output, "printed streamed " + bright + "INFO: " + normal + "message\nafter" + restored);
}

TEST(ConsoleLog, ColourRoutinesAloneWriteOnlyTheirSequences)
{
    // On a terminal each routine writes only its own sequence; to a file neither they nor the exit
    // step write anything.
    EXPECT_EQ(outputOnTerminal([] {
                  setConsoleColorNormal();
                  setConsoleColorBright();
              }),
              normal + bright + restored);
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
    // Only the low four bits of an attribute choose the colour, and the high four are dropped, as
    // 0x1E and 0xF0 show.
    const std::vector<Case> cases{
        {0x0F, "\x1b[97m"},  // bright white
        {0x07, "\x1b[37m"},  // normal white
        {0x00, "\x1b[30m"},
        {0x01, "\x1b[34m"},  // blue
        {0x0C, "\x1b[91m"},  // bright red
        {0x06, "\x1b[33m"},  // red and green: yellow
        {0x1E, "\x1b[93m"},  // bright yellow on blue: the background stays the terminal's
        {0xF0, "\x1b[30m"},  // black on bright white, likewise
    };
    for (const Case& c : cases) {
        RawTerminal terminal;
        // A fresh terminal per case keeps each output to just that one sequence.
        EXPECT_TRUE(platform::setConsoleTextAttribute(terminal.slave, c.attribute));
        terminal.closeSlave();
        EXPECT_EQ(readToEnd(terminal.master), c.sequence) << "attribute " << c.attribute;
    }
}

TEST(WindowsConsoleLayer, AnythingButATerminalIsLeftAlone)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // A pipe, a file and an already closed descriptor all make the call return false and receive
    // no bytes.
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

    // Opens and closes a descriptor, so that number is known to be closed.
    const int closed = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(closed, 0);
    ::close(closed);
    EXPECT_FALSE(platform::setConsoleTextAttribute(closed, 0x0F));
}

}  // namespace
