#pragma once
// The platform's sound output, given to the app by the platform layer. Without one, sounds are
// counted but not heard (headless runs and tests).

#include "engine/AudioClip.h"

namespace engine {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void Play(const AudioClip& clip, float volume) = 0;
    virtual void Stop(const AudioClip& clip) = 0;
};

}  // namespace engine
