#pragma once
// Decodes cached picture files on two worker threads, so a list whose covers arrive together never
// holds a frame up; the main thread hands in a file and polls the job once per frame, and the
// workers touch nothing but the file and the job's result. A texture still in use is handed out
// again without decoding (one avatar on fifty cards is one texture), and a file whose job is under
// way joins that job.
//
//   auto job = service::PictureDecodeQueue::Decode(path);
//   co_await engine::Wait::Until([job] { return job->Done(); });
//   std::shared_ptr<engine::Texture> texture = job->Texture();   // null when it did not decode

#include <atomic>
#include <memory>
#include <string>

#include "engine/Texture.h"

namespace service {

class PictureDecodeJob {
public:
    explicit PictureDecodeJob(std::string path) : _path(std::move(path)) {}

    const std::string& Path() const { return _path; }
    // True once a worker finished (main thread reads the result only after this).
    bool Done() const { return _done.load(std::memory_order_acquire); }
    // The decoded picture, or null with Error() saying why. Only after Done().
    const std::shared_ptr<engine::Texture>& Texture() const { return _texture; }
    const std::string& Error() const { return _error; }
    // Worker thread, once: stores the result and marks the job done.
    void Publish(std::shared_ptr<engine::Texture> texture, std::string error) {
        _texture = std::move(texture);
        _error = std::move(error);
        _done.store(true, std::memory_order_release);
    }

private:
    std::string _path;
    std::shared_ptr<engine::Texture> _texture;
    std::string _error;
    std::atomic<bool> _done{false};
};

class PictureDecodeQueue {
public:
    // Main thread. A job that is already done when a live texture of the file exists.
    static std::shared_ptr<PictureDecodeJob> Decode(const std::string& path);
    // Main thread: a finished job's texture is kept (weakly) for later requests of the file.
    static void Finished(const PictureDecodeJob& job);
    // Main thread: the file changed or went (a failed decode removes it); forget its texture.
    static void Forget(const std::string& path);
    // How many pictures the workers have decoded in this run (tests and benchmarks).
    static std::size_t DecodedCount();
};

}  // namespace service
