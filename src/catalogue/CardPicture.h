#pragma once
// A cover or a person's picture on a card of a long list, fetched through the picture cache (and
// decoded off the main thread) only once the card comes within a screen of the shown part, so the
// first screen's pictures come first and hundreds of cards never hold hundreds of pictures. It
// fills its element cropped to its shape, shows the neutral placeholder until it is there, and a
// late picture of an address the element no longer wants is dropped.

#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Texture.h"

namespace engine {
class Image;
}

namespace catalogue {

class CardPicture : public engine::Behaviour {
public:
    static constexpr const char* PlaceholderName = "Placeholder";

    // The placeholder's colour, and whether the picture is cropped to fill (covers) or shown
    // whole (round pictures of people, which are square).
    // At most this many pictures are asked for (or checked for nearness) in one frame.
    static constexpr int RequestsPerFrame = 6;

    engine::Color PlaceholderColor = engine::Color::Rgb(229, 229, 234);
    bool CropToFill = true;

    // The picture at `url` is wanted here (an empty address: the placeholder stays). Asking for
    // the address already shown or on its way changes nothing.
    void Want(const std::string& url);
    // Asks for the wanted picture now, near the shown part or not (tests, and pictures outside
    // any list).
    void LoadNow();

    const std::string& WantedUrl() const { return _wanted; }
    // Whether the wanted picture has been asked for, and whether it is shown.
    bool Requested() const { return !_requested.empty() && _requested == _wanted; }
    bool ShowsPicture() const { return !_shown.empty() && _shown == _wanted; }

    void Update() override;
    std::string TypeName() const override { return "CardPicture"; }

    // The part of a `texture` picture shown in an element of `size` so that it fills it without
    // being stretched (the middle of the picture).
    static engine::Rect FillUv(engine::Vec2 textureSize, engine::Vec2 size);

private:
    bool NearShownPart() const;
    bool TakeRequestSlot();
    void Arrived(const std::string& url, std::shared_ptr<engine::Texture> texture);
    void Fit();
    void ShowPlaceholder();

    std::string _wanted;
    std::string _requested;
    std::string _shown;
    engine::Vec2 _fittedFor;
};

}  // namespace catalogue
