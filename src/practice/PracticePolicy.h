#pragma once
// What differs between the two practice screens, asked by name: the video screen (this class)
// lays its pictures out by the chosen layout and fits a video picture; the music screen
// (MusicPolicy) has no picture to fit, splits the screen evenly and starts the delayed picture at
// the countdown's end whatever the layout. The parts of the screen ask these questions instead of
// testing which screen they belong to.

#include <string>
#include <string_view>

namespace practice {

class PracticePolicy {
public:
    virtual ~PracticePolicy() = default;

    // The screen's own name, closed by the back buttons.
    virtual std::string_view ScreenName() const;
    // The reference media has a picture that is sized, cropped and fitted with the camera pictures;
    // its ready report carries its size.
    virtual bool FitsVideoPicture() const { return true; }
    // The layout decides how the camera pictures stand (side by side or stacked) and how the
    // screen is split; a remote picture turns the screen to the vertical layout. Otherwise the
    // screen is split evenly and keeps its layout.
    virtual bool ArrangesPicturesByLayout() const { return true; }
    // The delayed picture starts at the countdown's end in every layout (and a two-picture layout
    // gives the third slot to it), rather than only once a two-picture layout is chosen.
    virtual bool StartsDelayInEveryLayout() const { return false; }
    // The address of the reference media: the selected video's.
    virtual std::string MediaUrl() const;
    // What the video area says over the media at `url`; empty for a video.
    virtual std::string MediaTitle(const std::string& url) const;
};

}  // namespace practice
