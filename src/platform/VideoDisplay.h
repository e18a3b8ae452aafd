#pragma once
// The display element of a video player: shows the player's texture inside the rect of its node,
// stretched, scaled to cover the rect and cropped, or scaled to fit with bars, and through a
// display window (x, y, width, height) that selects the visible part. Needs no GStreamer (it only
// reads an engine::Texture); the picture is drawn by an Image on the child "Picture", which it
// creates when missing.
//
// Display window: in scale-to-fit and stretch modes it is in the picture's normalised coordinates
// ((0, 0, 1, 1) is all of it). In scale-and-crop mode it is relative to the centred crop that
// covers the rect: (0, 0, 1, 1) shows that crop, and x moves by whole container widths, so a
// window of width 1 reaches the picture's left edge at x = -a and its right edge at x = a, where a
// is the overflow on each side as a fraction of the container (the panning range of a cropped
// video).

#include <memory>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Texture.h"

namespace engine {
class Image;
}

namespace platform {

enum class VideoScaleMode { StretchToFill, ScaleAndCrop, ScaleToFit };

class VideoDisplay : public engine::Behaviour {
public:
    void SetSource(std::shared_ptr<engine::Texture> texture);
    const std::shared_ptr<engine::Texture>& Source() const { return _texture; }

    VideoScaleMode ScaleMode() const { return _mode; }
    void SetScaleMode(VideoScaleMode mode) { _mode = mode; }
    // The display window (see above).
    engine::Rect TextureRect() const { return _window; }
    void SetTextureRect(engine::Rect window) { _window = window; }
    // The source picture's size in pixels; (0, 0) before the first picture.
    engine::Vec2 VideoSize() const;

    // Places the picture and its texture rectangle now (Update also does it every frame).
    void Redraw();

    // The picture element's texture rectangle and size for a picture of `video` pixels in a
    // container of `container` units (exposed for tests and for layout code).
    struct Placement {
        engine::Rect Uv{0, 0, 1, 1};
        engine::Vec2 Size;
    };
    static Placement Place(VideoScaleMode mode, engine::Rect window, engine::Vec2 container, engine::Vec2 video);

    engine::Image* Picture() const;

    void Awake() override;
    void Update() override { Redraw(); }
    std::string TypeName() const override { return "VideoDisplay"; }

private:
    std::shared_ptr<engine::Texture> _texture;
    VideoScaleMode _mode = VideoScaleMode::ScaleAndCrop;
    engine::Rect _window{0, 0, 1, 1};
};

}  // namespace platform
