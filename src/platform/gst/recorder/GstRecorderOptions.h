#pragma once
// How the GStreamer recorders write: the folder, the sound source, the encoder's queue, and the
// hooks tests use. One set per recorder, given when it is made.

#include <string>

namespace platform {

class MediaGallery;

enum class RecorderAudio {
    Microphone,  // the first microphone the device monitor lists, none when it lists none
    None,        // pictures only
    TestTone,    // a generated live tone (audiotestsrc), so the sound path runs without a microphone
};

struct GstRecorderOptions {
    // Absolute or relative folder; made when missing. RecordingFolder::Resolve gives the default.
    std::string Folder;
    RecorderAudio Audio = RecorderAudio::Microphone;
    // Pictures waiting for the encoder before new ones are dropped (with a logged warning).
    int MaxQueuedFrames = 8;
    // A stopped recording whose file is not complete after this many seconds is ended as it is, with
    // an error on its file, so no one waits for it forever.
    double FinishTimeoutSeconds = 20;
    // Told about every completed file; not owned, may be null.
    MediaGallery* Gallery = nullptr;
    // A gst-launch fragment put between the picture conversion and the encoder (tests slow the
    // encoder with "identity sleep-time=..."); empty for none.
    std::string ExtraVideoFilter;
};

}  // namespace platform
