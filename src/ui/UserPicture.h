#pragma once
// A person's round picture from an address, for profiles, message lists, chat bubbles and comments:
// a disc that shows the picture (through the app's picture cache) or, while there is none, a
// neutral placeholder disc with the person icon. A picture that cannot be fetched or decoded
// leaves what the disc showed, so a bad address never gives a broken or stretched image. Rows
// copied from a template keep a working picture of their own: the copy points at its own disc.
//
//   ui::UserPicture& picture = ui::RoundUserPicture(row, "UserImage", 64, "DefaultUserImage");
//   picture.ShowUrl(user.Image);   // or picture.ShowPlaceholder() for a guest
//   copiedRow.Find("UserImage")->Get<ui::UserPicture>().ShowUrl(url);

#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Image.h"
#include "engine/Object.h"
#include "engine/Texture.h"

namespace engine {
class Node;
}

namespace ui {

// The child of a user picture that shows the fetched picture (over the placeholder).
inline constexpr const char* UserPictureImageName = "Image";

class UserPicture : public engine::Behaviour {
public:
    // Set by RoundUserPicture: the disc that carries the picture, and the placeholder over it.
    engine::Weak<engine::Image> Picture;
    engine::Weak<engine::Node> Placeholder;

    // The placeholder, and no picture; a picture still on its way is no longer shown.
    void ShowPlaceholder();
    // Shows the picture at `url` once the picture cache has it (at once when it is cached). Until
    // then, and when it cannot be fetched or decoded, the disc keeps what it shows. An empty
    // address changes nothing. Only the last address asked for is shown.
    void ShowUrl(const std::string& url);
    // Shows `texture` (null: nothing changes).
    void ShowTexture(std::shared_ptr<engine::Texture> texture);

    // Whether a picture (rather than the placeholder) is shown, and the address last asked for.
    bool ShowsPicture() const;
    const std::string& WantedUrl() const { return _wanted; }

    std::string TypeName() const override { return "UserPicture"; }
    void RemapReferences(const engine::CloneMap& map) override;

private:
    void Arrived(const std::string& url);
    std::string _wanted;
};

// A round picture `diameter` units wide under `parent` (the node `name`, sized for rows and
// columns) with the placeholder child `placeholderName` and the picture child "Image" over it,
// showing the placeholder.
UserPicture& RoundUserPicture(engine::Node& parent, std::string name, float diameter,
                              std::string placeholderName = "Placeholder");

}  // namespace ui
