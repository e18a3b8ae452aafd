#pragma once
// The controller of the music practice screen "DelayCameraAudio": the practice screen with an
// audio file as its reference media (a picked file or the sample music) beside the delayed camera.
// What differs from the video screen is MusicPolicy, which this controller gives its parts.

#include <memory>
#include <string>

#include "practice/DelayCameraController.h"
#include "practice/MusicPolicy.h"

namespace practice {

class DelayCameraAudioController : public DelayCameraController {
public:
    explicit DelayCameraAudioController(PracticeServices services)
        : DelayCameraController(services, std::make_unique<MusicPolicy>()) {}

    using DelayCameraController::MusicUrl;

    std::string TypeName() const override { return "DelayCameraAudioController"; }
};

}  // namespace practice
