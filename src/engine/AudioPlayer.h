#pragma once
// Plays its clip through the app's AudioOutput (the click sound of buttons). Counts plays so that
// headless tests can see that a sound was asked for.

#include "engine/AudioClip.h"
#include "engine/Component.h"

namespace engine {

class AudioPlayer : public Component {
public:
    const AudioClip& Clip() const { return _clip; }
    void SetClip(AudioClip clip) { _clip = std::move(clip); }
    float Volume() const { return _volume; }
    void SetVolume(float volume) { _volume = volume < 0 ? 0 : (volume > 1 ? 1 : volume); }

    void Play();
    void Stop();
    // Until the clip's length has passed on the real clock (false when the length is unknown).
    bool IsPlaying() const;
    int PlayCount() const { return _playCount; }
    std::string TypeName() const override { return "AudioPlayer"; }

private:
    AudioClip _clip;
    float _volume = 1;
    int _playCount = 0;
    double _playingUntil = -1;
};

}  // namespace engine
