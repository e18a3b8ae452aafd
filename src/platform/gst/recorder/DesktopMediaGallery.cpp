/*
 * Writes the given path to the log without checking that the file exists.
 */
#include "platform/gst/recorder/DesktopMediaGallery.h"

#include "engine/Log.h"

namespace platform {

void DesktopMediaGallery::FileChanged(const std::string& path) {
    engine::Log::Info("Media gallery: " + path + " changed (no gallery to tell on the desktop)");
}

}  // namespace platform
