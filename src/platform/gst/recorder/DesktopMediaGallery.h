#pragma once
// The media gallery on the desktop: there is no index to tell, so a changed file is only logged.
// Implements platform::MediaGallery; not: any desktop search index (tracker, baloo).

#include "platform/MediaGallery.h"

namespace platform {

class DesktopMediaGallery final : public MediaGallery {
public:
    void FileChanged(const std::string& path) override;
};

}  // namespace platform
