#pragma once
// Makes the cover picture of a video file on the computer: the fifth decoded picture (the first
// four are often black or still fading in), written as a PNG file, with the video's length. The
// decoding and the PNG writing run off the main thread; the main thread only asks each frame
// whether a job is done, so adding many videos at once does not hold the frames up.
//
//   auto job = coverMaker.Make("/home/me/clip.mp4", dataDir + "/File/clip.mp4.png");
//   ... each frame: if (job->IsDone()) { const auto& cover = job->Outcome(); ... }
//
// Dropping a job that is not done stops its decoding and leaves no cover file behind.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Result.h"
#include "engine/Texture.h"

namespace platform {

struct VideoCover {
    int Width = 0;
    int Height = 0;
    // The picture, made on the cover maker's thread so that the main thread copies nothing.
    std::shared_ptr<engine::Texture> Picture;
    // The video's length as the decoder reports it; 0 when it does not know.
    double LengthSeconds = 0;
    // Where the PNG file was written.
    std::string CoverPath;
};

class VideoCoverJob {
public:
    virtual ~VideoCoverJob() = default;
    virtual bool IsDone() const = 0;
    // Valid once IsDone(): the cover, or why there is none (NotFound: no such file; Invalid: the
    // file holds no video that decodes; Unavailable: GStreamer parts are missing; Io: the PNG file
    // could not be written).
    virtual const engine::Result<VideoCover>& Outcome() const = 0;
};

class VideoCoverMaker {
public:
    virtual ~VideoCoverMaker() = default;
    // Starts making the cover of `videoPath` into `coverPath` (its folder is made when missing; a
    // file there is replaced only once the new picture is complete). Main thread only.
    virtual std::unique_ptr<VideoCoverJob> Make(std::string videoPath, std::string coverPath) = 0;
};

}  // namespace platform
