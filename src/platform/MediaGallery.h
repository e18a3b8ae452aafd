#pragma once
// The phone's media gallery: told when a file it may list was added, changed or deleted, so the
// gallery shows it (or stops showing it). Desktop systems have no such index; there the call is
// only logged (gst/recorder/DesktopMediaGallery.h).

#include <string>

namespace platform {

class MediaGallery {
public:
    virtual ~MediaGallery() = default;
    virtual void FileChanged(const std::string& path) = 0;
};

}  // namespace platform
