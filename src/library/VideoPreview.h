#pragma once
// Makes the cover of one video file picked from the gallery: a short-lived object named
// "VideoPreview" that hands the file to the platform's cover maker (which decodes it and writes
// the fifth picture as a PNG file under "File", off the main thread), waits for it frame by frame,
// and reports the cover texture, the cover file's path and the video's length once. It removes
// itself afterwards; destroyed before that (its screen closed, the add given up), it stops the
// decoding and reports nothing.
//
//   VideoPreview::Create(canvas).VideoThumb(path, Bind(this, &C::OnCover), Bind(this, &C::OnNoCover));

#include <functional>
#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Texture.h"

namespace engine {
class Node;
}
namespace platform {
class VideoCoverJob;
}

namespace library {

class VideoPreview : public engine::Behaviour {
public:
    using VideoThumbCompleteEvent = std::function<void(std::shared_ptr<engine::Texture> cover, const std::string& coverPath,
                                                       double lengthSeconds)>;
    using FailedEvent = std::function<void(const std::string& why)>;

    static constexpr const char* ObjectName = "VideoPreview";

    // A new object named "VideoPreview" under `parent`, carrying a VideoPreview.
    static VideoPreview& Create(engine::Node& parent);
    // Where the cover of `videoPath` goes: data folder + "/File/" + the path's last "/"-separated
    // segment + ".png" (clip.mp4 in any folder gets File/clip.mp4.png).
    static std::string CoverPathFor(const std::string& videoPath);

    // Starts making the cover; exactly one of `completed` and `failed` is called later, unless the
    // object is destroyed first.
    void VideoThumb(std::string videoUrl, VideoThumbCompleteEvent completed, FailedEvent failed);

    std::string videoUrl;
    std::string videoPreviewPath;
    VideoThumbCompleteEvent onCompleted;
    FailedEvent onFailed;

    VideoPreview() = default;
    VideoPreview(const VideoPreview&) = delete;
    ~VideoPreview() override;

    void Update() override;
    void OnDestroy() override;
    std::string TypeName() const override { return "VideoPreview"; }

private:
    void Finish();

    std::unique_ptr<platform::VideoCoverJob> _job;
    std::shared_ptr<engine::Texture> videoFrameTexture;
    std::string _failure;
    bool _finished = false;
};

}  // namespace library
