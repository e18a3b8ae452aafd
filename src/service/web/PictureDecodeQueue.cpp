/*
 * Hands picture files to two worker threads and gives the main thread a job to poll. Decode
 * answers from a texture still alive, else from a job under way, else by queueing a new job. A
 * worker publishes the result into the job, and the main thread then passes the job to Finished,
 * which closes the entry and remembers the texture. The mutex guards the queue and the stop flag;
 * the two maps have no lock and belong to the main thread.
 */
#include "service/web/PictureDecodeQueue.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/http/PictureDecoder.h"

namespace service {
namespace {

constexpr int WorkerCount = 2;

// The workers and their queue. Made on first use and kept for the whole run; at exit the workers
// finish the picture in hand and stop.
class Workers {
public:
    Workers() {
        // The threads start in the constructor body, when members declared after _threads, such as
        // _stopping, are already initialised; Run reads them at once.
        for (int i = 0; i < WorkerCount; ++i) _threads.emplace_back([this] { Run(); });
    }
    ~Workers() {
        {
            // Set under the mutex, so a worker that has just tested the predicate cannot miss the
            // wake-up and leave join waiting for ever.
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        for (auto& thread : _threads) thread.join();
    }
    void Add(std::shared_ptr<PictureDecodeJob> job) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _queue.push_back(std::move(job));
        }
        _wake.notify_one();
    }
    std::size_t Decoded() const { return _decoded.load(); }

private:
    // Worker threads: take a job, decode its file, publish the result.
    void Run() {
        for (;;) {
            std::shared_ptr<PictureDecodeJob> job;
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
                // Stopping wins over a filled queue: jobs still queued are dropped and never
                // become Done.
                if (_stopping) return;
                job = std::move(_queue.front());
                _queue.pop_front();
            }
            // Runs with the mutex released, so a long decode holds up neither Add nor the other
            // worker.
            Decode(*job);
        }
    }
    void Decode(PictureDecodeJob& job);

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::shared_ptr<PictureDecodeJob>> _queue;
    std::vector<std::thread> _threads;
    std::atomic<std::size_t> _decoded{0};
    bool _stopping = false;
};

Workers& TheWorkers() {
    static Workers workers;
    return workers;
}

// Main thread only: the jobs under way by file, and the textures handed out by file.
std::map<std::string, std::shared_ptr<PictureDecodeJob>>& UnderWay() {
    static std::map<std::string, std::shared_ptr<PictureDecodeJob>> map;
    return map;
}
std::map<std::string, std::weak_ptr<engine::Texture>>& Decoded() {
    static std::map<std::string, std::weak_ptr<engine::Texture>> map;
    return map;
}

}  // namespace

void Workers::Decode(PictureDecodeJob& job) {
    auto picture = platform::PictureDecoder::DecodeFile(job.Path());
    if (!picture) {
        job.Publish(nullptr, picture.Error());
        return;
    }
    _decoded.fetch_add(1);
    job.Publish(std::move(picture).Value(), {});
}

std::shared_ptr<PictureDecodeJob> PictureDecodeQueue::Decode(const std::string& path) {
    auto& decoded = Decoded();
    if (auto it = decoded.find(path); it != decoded.end()) {
        if (auto texture = it->second.lock()) {
            auto job = std::make_shared<PictureDecodeJob>(path);
            job->Publish(std::move(texture), {});
            return job;
        }
        decoded.erase(it);
    }
    auto& underWay = UnderWay();
    if (auto it = underWay.find(path); it != underWay.end()) return it->second;
    auto job = std::make_shared<PictureDecodeJob>(path);
    underWay[path] = job;
    TheWorkers().Add(job);
    return job;
}

void PictureDecodeQueue::Finished(const PictureDecodeJob& job) {
    auto& underWay = UnderWay();
    // Compares the job itself, not just the path: after Forget and a new Decode the path may
    // belong to a newer job, which a late Finished of the old one must leave in place.
    if (auto it = underWay.find(job.Path()); it != underWay.end() && it->second.get() == &job) underWay.erase(it);
    if (job.Texture()) Decoded()[job.Path()] = job.Texture();
}

void PictureDecodeQueue::Forget(const std::string& path) {
    Decoded().erase(path);
    UnderWay().erase(path);
}

std::size_t PictureDecodeQueue::DecodedCount() { return TheWorkers().Decoded(); }

}  // namespace service
