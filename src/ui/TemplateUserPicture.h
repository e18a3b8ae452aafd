#pragma once
// A person's round picture from an address for rows copied from a template (message rows, chat
// bubbles): a plain node tree with no behaviour of its own, so a copy needs nothing re-wired, and
// the controller that fills the row starts the fetch. (ui::UserPicture is the component form for a
// picture that lives on one screen, such as the profile's.) A neutral disc with a person icon stands in until the
// picture has been fetched (through the request helper's picture cache), and stays when there is
// no address or the download fails, so a row never shows a broken or stretched image.
//
//   engine::Node& picture = ui::TemplateUserPicture(row, "UserImage", 44);   // child "Image" is the picture
//   ui::ShowTemplateUserPicture(picture, user.Image.value_or(""));

#include <string>

namespace engine {
class Image;
class Node;
}  // namespace engine

namespace ui {

// The child of a user picture that shows the fetched picture.
inline constexpr const char* TemplateUserPictureImageName = "Image";

// A `size`-unit square node (Fixed in its box) with the placeholder disc and icon, and the round
// child "Image" that takes the picture.
engine::Node& TemplateUserPicture(engine::Node& parent, std::string name, float size);

// Fetches `url` and shows the whole picture in the picture's "Image" child; the placeholder goes
// once it is there. An empty address keeps the placeholder. The fetch is a task of `picture`, so
// a picture destroyed meanwhile is left alone.
void ShowTemplateUserPicture(engine::Node& picture, const std::string& url);

}  // namespace ui
