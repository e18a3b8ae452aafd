#pragma once
// A person's round picture from an address: a neutral disc with a person icon stands in until the
// picture has been fetched (through the request helper's picture cache), and stays when there is
// no address or the download fails, so a row never shows a broken or stretched image.
//
//   engine::Node& picture = ui::UserPicture(row, "UserImage", 44);   // child "Image" is the picture
//   ui::ShowUserPicture(picture, user.Image.value_or(""));

#include <string>

namespace engine {
class Image;
class Node;
}  // namespace engine

namespace ui {

// The child of a user picture that shows the fetched picture.
inline constexpr const char* UserPictureImageName = "Image";

// A `size`-unit square node (Fixed in its box) with the placeholder disc and icon, and the round
// child "Image" that takes the picture.
engine::Node& UserPicture(engine::Node& parent, std::string name, float size);

// Fetches `url` and shows the whole picture in the picture's "Image" child; the placeholder goes
// once it is there. An empty address keeps the placeholder. The fetch is a task of `picture`, so
// a picture destroyed meanwhile is left alone.
void ShowUserPicture(engine::Node& picture, const std::string& url);

}  // namespace ui
