#pragma once
// A video's cover from its address, through the app's picture cache, on the Image of this node:
// either the whole picture fitted inside the rect (the detail page's cover) or the rect filled and
// the picture cropped around its middle, following the rect when the display turns (the cards).
// Until the picture is there, and when it cannot be fetched, the node keeps the neutral look the
// layout gave it; template rows may carry it, as a copy has no references to re-wire.

#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Texture.h"

namespace classdetail {

class CoverPicture : public engine::Behaviour {
public:
    enum class Mode { Fit, Fill };

    Mode Shown = Mode::Fill;

    // Fetches `url` (an http(s) address) and shows it once it is there; an empty address or one
    // of another kind changes nothing. Only the last address asked for is shown.
    void ShowUrl(const std::string& url);
    // Shows `texture` now (null: nothing changes).
    void ShowTexture(std::shared_ptr<engine::Texture> texture);
    bool ShowsPicture() const;

    // The part of a picture of `picture` size that fills a rect of `rect` size, cut evenly from
    // both sides of the longer axis; all of it when either size is empty.
    static engine::Rect FillRect(engine::Vec2 picture, engine::Vec2 rect);

    void Update() override;
    std::string TypeName() const override { return "CoverPicture"; }

private:
    void Arrived(std::string url, std::shared_ptr<engine::Texture> texture);
    void Crop();

    std::string _wanted;
    engine::Vec2 _croppedFor{-1, -1};
};

}  // namespace classdetail
