#pragma once
// Finds the machine's microphone with GStreamer's device monitor (class "Audio/Source", leaving out
// the monitors of outputs) and makes its source element. Asked once per process: the answer is
// kept, because the monitor takes a moment and microphones rarely come and go during a practice.

#include <string>

typedef struct _GstElement GstElement;

namespace platform {

class MicrophoneProbe {
public:
    // True when a microphone was found; its display name in `name` when given.
    static bool HasMicrophone(std::string* name = nullptr);
    // A new source element for the microphone (a floating reference), or null when there is none.
    static GstElement* MakeSource();
};

}  // namespace platform
