#pragma once
// Runs a shell command line to its end and collects what it printed, for tests that run the app's
// binary or a GStreamer tool and read its output.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace test::support {

struct CommandResult {
    // The exit code; 128 + the signal's number when a signal ended it; -1 when it did not start.
    int ExitCode = -1;
    std::string Output;  // whatever the command wrote to the stream it was given (add 2>&1 for both)
};

inline CommandResult RunCommand(const std::string& command) {
    CommandResult run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.Output.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return run;
}

}  // namespace test::support
