#pragma once
// A recorder of the screen as drawn: it is fed every drawn frame, read back from the renderer,
// while it records (see Recorder.h for starting, stopping and the file). Implemented by
// gst/recorder/GstScreenRecorder.h, which asks for frames only while it records.

#include <cstdint>

#include "platform/Recorder.h"

namespace platform {

class ScreenRecorder : public Recorder {
public:
    // One drawn frame: 8-bit RGBA rows top to bottom, `stride` bytes apart (width * 4 when 0). The
    // pixels are copied before the call returns; ignored when not recording. The first frame fixes
    // the video's size; frames of another size later are scaled to it.
    virtual void PushFrame(int width, int height, const std::uint8_t* rgba, int stride = 0) = 0;
};

}  // namespace platform
