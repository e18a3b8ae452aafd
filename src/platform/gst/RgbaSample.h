#pragma once
// Copies the RGBA picture of an appsink sample into tightly packed rows (no stride padding), the
// form the delay buffer and the camera's mailbox keep. Safe on any thread; the sample stays the
// caller's.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GstSample GstSample;

namespace platform {

struct RgbaSamplePicture {
    int Width = 0;
    int Height = 0;
    std::shared_ptr<std::vector<std::uint8_t>> Pixels;
};

// Empty when the sample has no buffer, no video caps, or its buffer cannot be mapped.
std::optional<RgbaSamplePicture> CopyRgbaSample(GstSample* sample);

}  // namespace platform
