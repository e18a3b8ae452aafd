#pragma once
// The music practice screen's differences from the video screen (see PracticePolicy): an audio
// file as the reference media (a picked file or the sample music) whose title stands in the video
// area, no picture to fit, an even split in every layout, and the delayed picture from the
// countdown's end on.

#include <string>

#include "practice/PracticePolicy.h"

namespace practice {

class MusicPolicy final : public PracticePolicy {
public:
    std::string_view ScreenName() const override;
    bool FitsVideoPicture() const override { return false; }
    bool ArrangesPicturesByLayout() const override { return false; }
    bool StartsDelayInEveryLayout() const override { return true; }
    std::string MediaUrl() const override { return MusicUrl(); }
    std::string MediaTitle(const std::string& url) const override { return MusicTitleOf(url); }

    // A picked file (written into the default video by the music picker) or else the sample music;
    // empty when the app runs without its data.
    static std::string MusicUrl();
    // The title shown for the music at `url`: its name in the local library, else its file name.
    static std::string MusicTitleOf(const std::string& url);
};

}  // namespace practice
