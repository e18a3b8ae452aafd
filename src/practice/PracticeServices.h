#pragma once
// What the practice screens need from the app: the cameras, the coder of the delayed picture and
// its memory budget, a maker of video players for the reference video, the two recorders and the
// media gallery. Owned by the app for the whole run; the screens keep references.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "practice/DelayBuffer.h"

namespace platform {
class Camera;
class CameraRecorder;
class DelayCodec;
class MediaGallery;
class ScreenRecorder;
class VideoPlayer;
}  // namespace platform

namespace practice {

struct PracticeServices {
    platform::Camera* Camera = nullptr;
    platform::DelayCodec* Codec = nullptr;
    // The `delay_memory_budget_mb` setting, in bytes.
    std::size_t DelayBudgetBytes = DelayBuffer::DefaultBudgetBytes;
    // The `delay_replay_window_s` setting: the delay buffer plans its rate for the longer of this
    // and the delay, so that the pictures kept for replay also fit the budget.
    double DelayReplaySeconds = DelayBudget::DefaultReplaySeconds;
    // Under a manual clock (headless runs, tests) time can run ahead of the coder's threads; with
    // this set each capture step waits for the coder, so the shown delay stays exact.
    bool WaitForDelayCoding = false;
    // Makes the reference video's player (one per screen opening). Empty: the screen shows no
    // video and waits for a ready report that never comes.
    std::function<std::unique_ptr<platform::VideoPlayer>()> MakePlayer;
    // The recorders a practice can be recorded with (one screen uses them at a time). Null: that
    // kind of recording is refused with a toast.
    platform::CameraRecorder* CameraRecorder = nullptr;
    platform::ScreenRecorder* ScreenRecorder = nullptr;
    // Told when a recording is thrown away. Null: nobody is told.
    platform::MediaGallery* Gallery = nullptr;
    // Where recordings go (the recorders' folder); saved replay clips go there too. Empty: clips
    // cannot be saved.
    std::string RecordingsFolder;
};

}  // namespace practice
