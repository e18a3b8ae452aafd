/*
 * Playback is tracked by a real-time deadline, without asking the output.
 */
#include "engine/AudioPlayer.h"

#include "engine/App.h"

namespace engine {

void AudioPlayer::Play() {
    ++_playCount;
    App* app = GetApp();
    if (!app) return;
    // A 2.5 second clip started at 10 counts as playing until 12.5; -1 means stopped or of unknown
    // length.
    _playingUntil = _clip.Length > 0 ? app->Time().RealTime() + _clip.Length : -1;
    if (AudioOutput* output = app->GetAudioOutput(); output && !_clip.IsEmpty()) output->Play(_clip, _volume);
}

void AudioPlayer::Stop() {
    _playingUntil = -1;
    App* app = GetApp();
    if (!app) return;
    if (AudioOutput* output = app->GetAudioOutput(); output && !_clip.IsEmpty()) output->Stop(_clip);
}

bool AudioPlayer::IsPlaying() const {
    App* app = GetApp();
    return app && _playingUntil >= 0 && app->Time().RealTime() < _playingUntil;
}

}  // namespace engine
