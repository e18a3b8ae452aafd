/*
 * Gives the recorder tests their scratch folders, a timed loop that drives a recorder, and records
 * of notifications, log lines and a child process's output. A test either runs a recorder itself,
 * with PumpUntil calling Update while a NotificationLog collects what arrives, or starts one
 * through ChildRecorder and reads its stdout over a pipe. The classes undo in their destructors
 * what their constructors set up, so a test that stops early leaves no folder, listener, log sink
 * or running child behind.
 */
#include "RecorderTestSupport.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace recorder_test {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stepback-recorder-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated buffer.
    _path = ::mkdtemp(pattern.data());
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // A test may have taken rights away from the folder; without them remove_all could not empty
    // it. The error_code forms keep a failure from throwing out of the destructor.
    std::filesystem::permissions(_path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(_path, ec);
}

bool PumpUntil(platform::Recorder& recorder, const std::function<bool()>& done, double seconds,
               const std::function<void()>& step) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock, so one that already holds returns true without a
    // single Update.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (step) step();
        recorder.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

NotificationLog::NotificationLog(platform::Recorder& recorder) : _recorder(recorder) {
    _begin = recorder.OnBeginFinalFileWriting().AddListener([this](const auto& file) {
        // IsFileReady is read now because the handle is shared and may answer differently later.
        Items.push_back({"begin", file, file->IsFileReady()});
    });
    _completed = recorder.OnCompletedFileWriting().AddListener([this](const auto& file) {
        Items.push_back({"completed", file, file->IsFileReady()});
    });
}

NotificationLog::~NotificationLog() {
    _recorder.OnBeginFinalFileWriting().RemoveListener(_begin);
    _recorder.OnCompletedFileWriting().RemoveListener(_completed);
}

bool NotificationLog::Completed() const {
    for (const auto& item : Items) {
        if (item.Kind == "completed") return true;
    }
    return false;
}

LogCapture::LogCapture() {
    // The sink captures `this`, so it must be gone before the object is; the destructor installs
    // an empty sink, not the one set before.
    engine::Log::SetSink([this](engine::LogLevel level, std::string_view line) {
        std::lock_guard guard(_lock);
        _lines.emplace_back(level, std::string(line));
    });
}

LogCapture::~LogCapture() { engine::Log::SetSink({}); }

int LogCapture::Count(engine::LogLevel level, const std::string& text) const {
    std::lock_guard guard(_lock);
    int count = 0;
    for (const auto& [lineLevel, line] : _lines) count += lineLevel == level && line.find(text) != std::string::npos;
    return count;
}

ChildRecorder::ChildRecorder(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    _pid = ::fork();
    if (_pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(RECORDER_TEST_CHILD));
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(RECORDER_TEST_CHILD, argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // With the parent's copy of the write end closed, the child's exit shows up as end of output
    // instead of a wait for the time limit.
    _out = pipeFds[0];
}

ChildRecorder::~ChildRecorder() {
    if (_pid > 0 && !_waited) {
        Kill();
        Wait();
    }
    if (_out >= 0) ::close(_out);
}

std::string ChildRecorder::ReadLine(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        // One read may bring several lines, so the buffer is searched first and the rest stays for
        // later calls. Text without a closing newline is never returned.
        if (auto newline = _buffer.find('\n'); newline != std::string::npos) {
            std::string line = _buffer.substr(0, newline);
            _buffer.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || _out < 0) return {};
        pollfd fd{_out, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return {};
        char chunk[512];
        const ssize_t n = ::read(_out, chunk, sizeof chunk);
        if (n <= 0) return {};
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void ChildRecorder::Kill() {
    // Once the child has been waited for, its pid may belong to another process and must not be
    // signalled.
    if (_pid > 0 && !_waited) ::kill(_pid, SIGKILL);
}

int ChildRecorder::Wait() {
    if (_pid <= 0) return -1000;
    if (!_waited) {
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _waited = true;
        // An exit status lies in 0 to 255 (127 when execv failed) and SIGKILL gives -9, so -1000
        // cannot be mistaken for either.
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
    }
    return _status;
}

}  // namespace recorder_test
