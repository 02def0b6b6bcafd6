#pragma once

// Runs a program as its own process: in a given working directory, with some
// environment variables changed or removed, its standard output set as a shell would
// set it. The exit status is what a shell would see: the low eight bits of the
// result, or 128 + the signal.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Where the child's standard output goes: into a file, onto a descriptor of this
// process (a pipe's write end, a terminal), or nowhere: closed, as `>&-` leaves it.
struct ClosedOutput {};
using StandardOutput = std::variant<std::filesystem::path, int, ClosedOutput>;

// A value sets the variable; none removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

class ChildProcess {
public:
    // `closedDescriptors`: further descriptors the child starts without, such as its
    // standard input or error.
    ChildProcess(const std::string& program, const std::filesystem::path& workingDirectory,
                 const StandardOutput& standardOutput, const EnvironmentChanges& environmentChanges = {},
                 const std::vector<int>& closedDescriptors = {})
    {
        // Everything the child needs is made before fork: after it, only calls that
        // are safe in a forked copy of a threaded process.
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const auto equals = text.find('=');
            if (equals != std::string::npos) {
                variables[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        for (const auto& [name, value] : environmentChanges) {
            if (value) {
                variables[name] = *value;
            } else {
                variables.erase(name);
            }
        }
        std::vector<std::string> environmentText;
        for (const auto& [name, value] : variables) {
            environmentText.push_back(name + "=" + value);
        }
        std::vector<char*> environment;
        for (std::string& text : environmentText) {
            environment.push_back(text.data());
        }
        environment.push_back(nullptr);
        std::string programText = program;
        char* arguments[] = {programText.data(), nullptr};
        const std::string directory = workingDirectory.string();
        const auto* outputFile = std::get_if<std::filesystem::path>(&standardOutput);
        const std::string outputPath = outputFile != nullptr ? outputFile->string() : std::string();
        const auto* outputDescriptor = std::get_if<int>(&standardOutput);

        pid = ::fork();
        if (pid < 0) {
            throw std::runtime_error("fork failed");
        }
        if (pid == 0) {
            int output = -1;
            if (outputFile != nullptr) {
                output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            } else if (outputDescriptor != nullptr) {
                output = *outputDescriptor;
            }
            if (output >= 0 ? ::dup2(output, STDOUT_FILENO) < 0 : ::close(STDOUT_FILENO) != 0) {
                ::_exit(127);
            }
            for (const int descriptor : closedDescriptors) {
                ::close(descriptor);
            }
            if (::chdir(directory.c_str()) != 0) {
                ::_exit(127);
            }
            ::execve(arguments[0], arguments, environment.data());
            ::_exit(127);
        }
    }

    ~ChildProcess()
    {
        if (!exitStatus) {
            ::kill(pid, SIGKILL);
            int ignored = 0;
            ::waitpid(pid, &ignored, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t id() const { return pid; }

    void signal(int number) const { ::kill(pid, number); }

    // The exit status once the process has ended, or nothing if it is still running
    // when the time is up.
    std::optional<int> waitFor(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!exitStatus) {
            int status = 0;
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid) {
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return exitStatus;
    }

private:
    pid_t pid = -1;
    std::optional<int> exitStatus;
};

inline std::string fileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
