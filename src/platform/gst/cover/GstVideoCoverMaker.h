#pragma once
// The video cover maker on GStreamer: playbin decodes the file's video (sound switched off) into
// an RGBA appsink on a few worker threads of its own, the fifth picture is kept, and its PNG file
// is written there too (CoverPngFile). At most `Workers` files decode at once; later jobs wait in
// line, so ten videos added together cost the main thread nothing but the polls.
//
// Implements: platform::VideoCoverMaker. Not: covers of http(s) addresses (local files only).

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/VideoCoverMaker.h"

namespace platform {

class GstVideoCoverMaker final : public VideoCoverMaker {
public:
    struct Options {
        // Files decoded at the same time.
        int Workers = 2;
        // A file that has not given five pictures by then fails as not decodable.
        double TimeLimitSeconds = 30;
    };

    GstVideoCoverMaker();
    explicit GstVideoCoverMaker(Options options);
    // Stops the jobs under way (they end as cancelled) and waits for the workers.
    ~GstVideoCoverMaker() override;

    std::unique_ptr<VideoCoverJob> Make(std::string videoPath, std::string coverPath) override;

    // The job's state, shared between the main thread's handle and the worker that runs it.
    struct JobState;

private:
    void WorkerLoop();

    Options _options;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::shared_ptr<JobState>> _queue;
    bool _stopping = false;
    std::vector<std::thread> _workers;
};

}  // namespace platform
