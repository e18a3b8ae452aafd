#pragma once
// The file one recording writes: its final path, whether writing has ended, and why it ended early
// if it did. A recorder hands it out with its file-writing notifications and finishes it on a
// background thread, so every call here is safe from any thread.

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

class RecordingFile {
public:
    explicit RecordingFile(std::string finalPath) : _finalPath(std::move(finalPath)) {}

    // The absolute path the file has now and keeps: recordings are written in place, never renamed.
    const std::string& FinalPath() const { return _finalPath; }

    // True once writing has ended and nothing more will change in the file. A recording cut short by
    // a failure (a full disk, a write error) is ready too: then Error() says what happened and the file
    // holds what was written before it, or is gone when nothing was.
    bool IsFileReady() const { return _ready.load(std::memory_order_acquire); }

    // Empty for a recording that ended normally; otherwise a sentence fit for a toast.
    std::string Error() const {
        std::lock_guard guard(_lock);
        return _error;
    }
    bool Failed() const { return !Error().empty(); }

    // Called once by the recorder when the file is closed for good.
    void MarkReady(std::string error = {}) {
        {
            std::lock_guard guard(_lock);
            _error = std::move(error);
        }
        _ready.store(true, std::memory_order_release);
    }

private:
    const std::string _finalPath;
    mutable std::mutex _lock;
    std::string _error;
    std::atomic<bool> _ready{false};
};

}  // namespace platform
