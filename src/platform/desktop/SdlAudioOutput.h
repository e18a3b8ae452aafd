#pragma once
// The desktop's sound output through SDL: opens the default audio device once, decodes WAV clips
// with SDL and mixes the clips that are playing into SDL's queue of the device. Where there is no
// audio device (no sound server, SDL's audio driver missing) it stays silent, but still records
// what was asked to play, so the app runs the same everywhere.
//
// Implements: engine::AudioOutput (Play with a volume, Stop of a clip). Not: other formats than
// WAV, streaming of long sounds (a clip is decoded whole and clips longer than MaxClipSeconds are
// refused), or choosing an output device.
//
// Threads: Play and Stop are called on the main thread; SDL's audio thread only reads the queue.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/AudioOutput.h"

namespace platform {

class SdlAudioOutput final : public engine::AudioOutput {
public:
    // The device's format: 16-bit stereo at 44.1 kHz; SDL converts when the hardware differs.
    static constexpr int Frequency = 44100;
    static constexpr int Channels = 2;
    static constexpr std::size_t FrameBytes = Channels * sizeof(std::int16_t);
    // Clips are short sounds, re-mixed whole when another one starts.
    static constexpr double MaxClipSeconds = 30;

    // Starts SDL's audio subsystem and opens the default device (the SDL_AUDIODRIVER hint or
    // environment variable chooses the driver; "dummy" plays into nothing at real speed). A failure
    // is logged once and leaves the output silent.
    SdlAudioOutput();
    // Closes the device and stops SDL's audio subsystem: destroy before SDL_Quit.
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Mixes `clip` in from now on at `volume` (0..1). A clip that cannot be read or decoded is a
    // logged error (once per file) and plays nothing.
    void Play(const engine::AudioClip& clip, float volume) override;
    // Ends every playing instance of `clip`.
    void Stop(const engine::AudioClip& clip) override;

    // Whether a device is open (false: silent).
    bool IsOpen() const { return _device != 0; }
    // SDL's id of the open device, 0 when silent.
    std::uint32_t DeviceId() const { return _device; }
    // The names (or paths, for unnamed clips) of the clips asked to play, in order, also when silent.
    const std::vector<std::string>& Played() const { return _played; }
    // Every byte handed to SDL's queue so far.
    std::size_t QueuedBytes() const { return _queuedBytes; }

private:
    using Samples = std::vector<std::int16_t>;
    struct Voice {
        std::string Path;
        std::shared_ptr<const Samples> Data;  // interleaved frames in the device's format
        std::uint64_t Start = 0;              // frame on the output's timeline
        float Volume = 1;
    };
    struct Decoded {
        std::shared_ptr<const Samples> Data;  // null when the file could not be used
    };

    const Decoded& Load(const std::string& path);
    // Replaces what SDL still holds by a fresh mix of the voices from the current position on,
    // after adding `started` (when it has data) and dropping the voices of `stoppedPath`.
    void Remix(const Voice* started, const std::string* stoppedPath);

    std::uint32_t _device = 0;
    bool _subsystem = false;
    std::map<std::string, Decoded> _clips;
    std::vector<Voice> _voices;
    // The timeline frame at the end of what was last queued; the device plays towards it.
    std::uint64_t _queuedEnd = 0;
    std::size_t _queuedBytes = 0;
    std::vector<std::string> _played;
};

}  // namespace platform
