#pragma once
// The controller of the music practice screen "DelayCameraAudio": the practice screen with an
// audio file as its reference media (a picked file or the sample music) beside the delayed camera.
// Everything that differs from the video screen is a branch of DelayCameraController on IsMusic().

#include <string>

#include "practice/DelayCameraController.h"

namespace practice {

class DelayCameraAudioController : public DelayCameraController {
public:
    explicit DelayCameraAudioController(PracticeServices services) : DelayCameraController(services, true) {}

    using DelayCameraController::MusicUrl;

    std::string TypeName() const override { return "DelayCameraAudioController"; }
};

}  // namespace practice
