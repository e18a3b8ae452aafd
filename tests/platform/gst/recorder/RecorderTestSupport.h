#pragma once
// Shared pieces of the recorder tests: a temporary folder, a frame loop that pumps a recorder until
// a condition holds, a recorder's notifications as a list, log lines caught from engine::Log, and
// the child-process recorder (RecorderTestChild.cpp) with its printed lines.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/Recorder.h"

namespace recorder_test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return _path; }

private:
    std::string _path;
};

// Calls recorder.Update() (and `step`, when given) every 5 ms until `done` holds or `seconds` passed;
// returns whether `done` held.
bool PumpUntil(platform::Recorder& recorder, const std::function<bool()>& done, double seconds = 30,
               const std::function<void()>& step = {});

// The notifications of one recorder in arrival order, with what the handle said at that moment.
struct Notification {
    std::string Kind;  // "begin" or "completed"
    std::shared_ptr<platform::RecordingFile> File;
    bool ReadyThen = false;
};
class NotificationLog {
public:
    explicit NotificationLog(platform::Recorder& recorder);
    ~NotificationLog();
    std::vector<Notification> Items;
    bool Completed() const;

private:
    platform::Recorder& _recorder;
    engine::ListenerId _begin;
    engine::ListenerId _completed;
};

// Keeps every log line (any thread) while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    // Lines of `level` containing `text`.
    int Count(engine::LogLevel level, const std::string& text) const;

private:
    mutable std::mutex _lock;
    std::vector<std::pair<engine::LogLevel, std::string>> _lines;
};

// The child recorder process; its stdout is read line by line.
class ChildRecorder {
public:
    explicit ChildRecorder(const std::vector<std::string>& arguments);
    ~ChildRecorder();
    // The next printed line, or "" at end of output or after `seconds`.
    std::string ReadLine(double seconds = 30);
    void Kill();
    // Waits for the child's end; its exit status, or -signal when a signal ended it.
    int Wait();

private:
    pid_t _pid = -1;
    int _out = -1;
    std::string _buffer;
    bool _waited = false;
    int _status = 0;
};

}  // namespace recorder_test
