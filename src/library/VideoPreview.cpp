/*
 * Runs one cover job and turns its outcome into a single callback. VideoThumb stores the callbacks
 * and starts the job, Update polls it each frame, and Finish collects the result, destroys the
 * node and then calls one of the two callbacks. A missing cover maker takes the same path, with a
 * stored failure text and no job.
 */
#include "library/VideoPreview.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "platform/VideoCoverMaker.h"
#include "service/AppServices.h"
#include "service/Store.h"

namespace library {

VideoPreview& VideoPreview::Create(engine::Node& parent) {
    // A node of its own lets Finish destroy it without touching the parent.
    engine::Node& node = parent.AddChild(ObjectName);
    return node.AddComponent<VideoPreview>();
}

std::string VideoPreview::CoverPathFor(const std::string& videoPath) {
    const std::size_t slash = videoPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? videoPath : videoPath.substr(slash + 1);
    return service::Store::Data().PathOf("File") + "/" + name + ".png";
}

VideoPreview::~VideoPreview() = default;

void VideoPreview::VideoThumb(std::string url, VideoThumbCompleteEvent completed, FailedEvent failed) {
    videoUrl = std::move(url);
    videoPreviewPath = CoverPathFor(videoUrl);
    onCompleted = std::move(completed);
    onFailed = std::move(failed);
    service::AppServices* services = service::AppServices::Current();
    if (!services || !services->CoverMaker) {
        // Reported from the next Update, as a real answer would be, so callers see one order.
        _failure = "this app has no video cover maker";
        return;
    }
    _job = services->CoverMaker->Make(videoUrl, videoPreviewPath);
}

void VideoPreview::Update() {
    if (_finished) return;
    if (_job && !_job->IsDone()) return;
    Finish();
}

void VideoPreview::Finish() {
    // Set first so that a later Update cannot report a second time.
    _finished = true;
    std::string failure = _failure;
    if (_job) {
        const auto& outcome = _job->Outcome();
        if (outcome) {
            videoFrameTexture = outcome.Value().Picture;
            // A job that succeeds without a picture counts as a failure, so the completed callback
            // is not handed a null texture.
            if (!videoFrameTexture) failure = "the cover maker gave no picture";
        } else {
            failure = outcome.Error();
        }
    }
    // The callbacks may destroy this object's parent; take what they need first.
    auto completed = std::move(onCompleted);
    auto failed = std::move(onFailed);
    auto texture = videoFrameTexture;
    const std::string path = videoPreviewPath;
    // Read before the job is reset below, since the length lives in its outcome; it is 0 when
    // there is no job or the job failed.
    const double length = _job && _job->Outcome() ? _job->Outcome().Value().LengthSeconds : 0;
    _job.reset();
    GetNode().Destroy();
    if (!failure.empty()) {
        engine::Log::Error("Video cover of " + videoUrl + " not made: " + failure);
        if (failed) failed(failure);
        return;
    }
    if (completed) completed(std::move(texture), path, length);
}

void VideoPreview::OnDestroy() {
    // Dropping the job stops its decoding; the texture goes with the last holder.
    _job.reset();
    videoFrameTexture.reset();
}

}  // namespace library
