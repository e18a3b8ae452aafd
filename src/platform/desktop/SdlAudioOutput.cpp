#include "platform/desktop/SdlAudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "engine/Result.h"

namespace platform {
namespace {

constexpr SDL_AudioFormat DeviceFormat = AUDIO_S16SYS;
// About 12 ms per buffer: a click starts soon after the tap.
constexpr Uint16 BufferFrames = 512;

std::string SdlError() {
    const char* error = SDL_GetError();
    return error && *error ? error : "unknown SDL error";
}

// Decodes a WAV file and converts it to the device's format; an error text on failure.
engine::Result<std::vector<std::int16_t>> DecodeWav(const std::string& path) {
    if (path.empty()) return engine::Failure("no file");
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) return engine::Failure(SdlError());
    SDL_AudioSpec spec{};
    Uint8* wav = nullptr;
    Uint32 length = 0;
    // SDL closes `file` (freesrc = 1) also when decoding fails.
    if (!SDL_LoadWAV_RW(file, 1, &spec, &wav, &length)) return engine::Failure(SdlError());
    // The buffer belongs to SDL until SDL_FreeWAV.
    struct WavBuffer {
        Uint8* data;
        ~WavBuffer() { SDL_FreeWAV(data); }
    } owned{wav};

    const std::size_t sourceFrameBytes = static_cast<std::size_t>(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    if (sourceFrameBytes == 0 || spec.freq <= 0) return engine::Failure("unusable sample format");
    if (length / sourceFrameBytes > static_cast<std::size_t>(SdlAudioOutput::MaxClipSeconds * spec.freq)) {
        return engine::Failure("longer than " + std::to_string(static_cast<int>(SdlAudioOutput::MaxClipSeconds)) + " s");
    }
    // SDL_AudioCVT rather than SDL_AudioStream: this SDL's resampling stream keeps the last
    // few hundred frames of a clip back even after a flush.
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, DeviceFormat, SdlAudioOutput::Channels,
                          SdlAudioOutput::Frequency) < 0) {
        return engine::Failure(SdlError());
    }
    const std::size_t usable = length / sourceFrameBytes * sourceFrameBytes;
    std::vector<Uint8> buffer(usable * static_cast<std::size_t>(cvt.len_mult));
    std::copy(wav, wav + usable, buffer.begin());
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(usable);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return engine::Failure(SdlError());
    const std::size_t converted = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : usable;
    std::vector<std::int16_t> samples(converted / SdlAudioOutput::FrameBytes * SdlAudioOutput::Channels);
    std::memcpy(samples.data(), buffer.data(), samples.size() * sizeof(std::int16_t));
    if (samples.empty()) return engine::Failure("no samples");
    return samples;
}

}  // namespace

SdlAudioOutput::SdlAudioOutput() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::Log::Warning("Audio: no sound output (" + SdlError() + "); sounds stay silent");
        return;
    }
    _subsystem = true;
    SDL_AudioSpec want{};
    want.freq = Frequency;
    want.format = DeviceFormat;
    want.channels = Channels;
    want.samples = BufferFrames;
    want.callback = nullptr;  // the device plays what SDL_QueueAudio gives it
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to the hardware's format itself, so the queue is ours.
    _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (_device == 0) {
        engine::Log::Warning("Audio: cannot open the sound device (" + SdlError() + "); sounds stay silent");
        return;
    }
    SDL_PauseAudioDevice(_device, 0);
    const char* driver = SDL_GetCurrentAudioDriver();
    engine::Log::Info(std::string("Audio: output open (") + (driver ? driver : "?") + ")");
}

SdlAudioOutput::~SdlAudioOutput() {
    if (_device != 0) SDL_CloseAudioDevice(_device);
    if (_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const SdlAudioOutput::Decoded& SdlAudioOutput::Load(const std::string& path) {
    if (auto found = _clips.find(path); found != _clips.end()) return found->second;
    Decoded decoded;
    if (auto samples = DecodeWav(path); samples) {
        decoded.Data = std::make_shared<const Samples>(std::move(samples.Value()));
    } else {
        // Remembered, so a broken click file is reported once and not at every tap.
        engine::Log::Error("Audio: cannot play " + (path.empty() ? std::string("a clip without a file") : path) + ": " +
                           samples.Error());
    }
    return _clips.emplace(path, std::move(decoded)).first->second;
}

void SdlAudioOutput::Play(const engine::AudioClip& clip, float volume) {
    _played.push_back(clip.Name.empty() ? clip.Path : clip.Name);
    if (_device == 0) return;
    const Decoded& decoded = Load(clip.Path);
    if (!decoded.Data) return;
    Voice voice;
    voice.Path = clip.Path;
    voice.Data = decoded.Data;
    voice.Volume = std::clamp(volume, 0.0f, 1.0f);
    Remix(&voice, nullptr);
}

void SdlAudioOutput::Stop(const engine::AudioClip& clip) {
    if (_device == 0) return;
    Remix(nullptr, &clip.Path);
}

void SdlAudioOutput::Remix(const Voice* started, const std::string* stoppedPath) {
    // Locked, so the audio thread takes nothing from the queue between reading its size and
    // replacing it (SDL's device lock is recursive; SDL_QueueAudio takes it again).
    SDL_LockAudioDevice(_device);
    const std::uint64_t pendingFrames = SDL_GetQueuedAudioSize(_device) / FrameBytes;
    const std::uint64_t now = _queuedEnd - std::min(pendingFrames, _queuedEnd);
    SDL_ClearQueuedAudio(_device);

    std::erase_if(_voices, [&](const Voice& v) {
        return v.Start + v.Data->size() / Channels <= now || (stoppedPath && v.Path == *stoppedPath);
    });
    if (started) {
        _voices.push_back(*started);
        _voices.back().Start = now;
    }
    std::uint64_t end = now;
    for (const Voice& v : _voices) end = std::max(end, v.Start + v.Data->size() / Channels);

    std::vector<float> mix(static_cast<std::size_t>(end - now) * Channels, 0.0f);
    for (const Voice& v : _voices) {
        const std::size_t from = static_cast<std::size_t>(now - v.Start) * Channels;
        const Samples& data = *v.Data;
        for (std::size_t i = from; i < data.size(); ++i) mix[i - from] += data[i] * v.Volume;
    }
    std::vector<std::int16_t> out(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(mix[i], -32768.0f, 32767.0f)));
    }
    if (!out.empty()) {
        const auto bytes = static_cast<Uint32>(out.size() * sizeof(std::int16_t));
        if (SDL_QueueAudio(_device, out.data(), bytes) == 0) {
            _queuedBytes += bytes;
        } else {
            engine::Log::Error("Audio: cannot queue sound: " + SdlError());
            _voices.clear();
            end = now;
        }
    }
    _queuedEnd = end;
    SDL_UnlockAudioDevice(_device);
}

}  // namespace platform
