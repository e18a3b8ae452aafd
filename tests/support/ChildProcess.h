#pragma once
// A program a test starts and owns: its stdout and stderr go to a file the test reads, it runs in a
// process group of its own (so that its helpers end with it) and dies with the test program. The
// destructor kills the group if the program has not ended.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test::support {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The exit code, or 128 + the signal that ended the program.
inline int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

class ChildProcess {
public:
    struct Options {
        // Environment variables the program must not see (the test's own markers, say).
        std::vector<std::string> Unset;
        // Where it runs; empty: the test's working directory.
        std::string WorkingDirectory;
    };

    // Runs `program` with `arguments` (not including the program itself), its output in `output`.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& output, const Options& options = {})
        : _output(output) {
        _pid = fork();
        if (_pid == 0) {
            for (const auto& name : options.Unset) unsetenv(name.c_str());
            if (!options.WorkingDirectory.empty() && chdir(options.WorkingDirectory.c_str()) != 0) _exit(126);
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            std::vector<std::string> copy = arguments;
            std::string binary = program;
            std::vector<char*> argv{binary.data()};
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        // Also here, so that a signal sent at once reaches the group.
        if (_pid > 0) setpgid(_pid, _pid);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (_pid > 0 && !_status) {
            kill(-_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }

    bool Started() const { return _pid > 0; }
    // Its process id (also its process group's); -1 when it did not start.
    pid_t Pid() const { return _pid; }
    // Signals the program alone (not its group).
    void Signal(int signal) const {
        if (_pid > 0 && !_status) kill(_pid, signal);
    }
    // Everything it wrote so far.
    std::string Output() const { return ReadFile(_output); }
    bool OutputContains(const std::string& part) const { return Output().find(part) != std::string::npos; }

    // The exit status once it ended (waits at most `seconds`, calling `step` meanwhile).
    std::optional<int> Wait(double seconds, const std::function<void()>& step = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!_status && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _status = status;
                break;
            }
            if (step) step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return _status;
    }
    bool Running() {
        if (_status || _pid <= 0) return false;
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _status = status;
            return false;
        }
        return true;
    }

private:
    pid_t _pid = -1;
    std::optional<int> _status;
    std::filesystem::path _output;
};

}  // namespace test::support
