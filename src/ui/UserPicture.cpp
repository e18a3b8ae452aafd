#include "ui/UserPicture.h"

#include <utility>

#include "engine/Bind.h"
#include "engine/CloneMap.h"
#include "engine/Node.h"
#include "platform/http/PictureDecoder.h"
#include "service/web/WebRequestHelper.h"
#include "ui/Containers.h"
#include "ui/Controls.h"
#include "ui/Theme.h"

namespace ui {

namespace {

// The placeholder disc: the divider grey, a shade darker than the white rows and surfaces it sits on.
constexpr engine::Color PlaceholderDisc = Light::Divider;

}  // namespace

void UserPicture::ShowPlaceholder() {
    _wanted.clear();
    if (engine::Image* picture = Picture.Get()) {
        picture->SetTexture(nullptr);
        picture->SetColor(engine::Color::Clear());
    }
    if (engine::Node* placeholder = Placeholder.Get()) placeholder->SetActive(true);
}

void UserPicture::ShowUrl(const std::string& url) {
    if (url.empty()) return;
    _wanted = url;
    if (!service::WebRequestHelper::GetHttp()) {
        // Without a client only a picture already in the cache can be shown.
        Arrived(url);
        return;
    }
    // On this element's own node: a screen that closes stops waiting for its pictures.
    RunTask(service::WebRequestHelper::DownloadImageIfNotExist(url, engine::Bind(this, &UserPicture::Arrived, url)));
}

void UserPicture::Arrived(const std::string& url) {
    // A later ShowUrl or ShowPlaceholder took the disc over meanwhile.
    if (url != _wanted) return;
    const std::string path = service::WebRequestHelper::ImageCachePath(url);
    if (path.empty()) return;
    auto decoded = platform::PictureDecoder::DecodeFile(path);
    if (!decoded) {
        service::WebRequestHelper::LogError("cannot show the picture " + url + ": " + decoded.Error());
        return;
    }
    ShowTexture(std::move(decoded).Value());
}

void UserPicture::ShowTexture(std::shared_ptr<engine::Texture> texture) {
    if (!texture) return;
    if (engine::Image* picture = Picture.Get()) {
        picture->SetTexture(std::move(texture));
        picture->SetUvRect({0, 0, 1, 1});
        picture->SetColor(engine::Color::White());
    }
    if (engine::Node* placeholder = Placeholder.Get()) placeholder->SetActive(false);
}

void UserPicture::RemapReferences(const engine::CloneMap& map) {
    map.Remap(Picture);
    map.Remap(Placeholder);
}

bool UserPicture::ShowsPicture() const {
    const engine::Image* picture = Picture.Get();
    return picture && picture->GetTexture() != nullptr;
}

UserPicture& RoundUserPicture(engine::Node& parent, std::string name, float diameter, std::string placeholderName) {
    engine::Node& disc = parent.AddChild(std::move(name));
    Fixed(disc, diameter, diameter);
    // The placeholder first, so the picture is drawn over it once it is there.
    engine::Node& placeholder = Panel(disc, std::move(placeholderName), PlaceholderDisc);
    auto& plate = placeholder.Get<engine::Image>();
    plate.SetCornerRadius(diameter / 2);
    plate.SetRaycastTarget(false);
    // The person icon fills a little over half the disc, in the secondary text colour.
    Icon(placeholder, IconName, Icons::Person, diameter * 0.55f, Light::SecondaryText);
    // A radius of half the side makes the picture a disc; the picture fills it whatever its shape.
    engine::Node& pictureNode = FullRect(disc, UserPictureImageName);
    auto& picture = pictureNode.AddComponent<engine::Image>();
    picture.SetCornerRadius(diameter / 2);
    picture.SetRaycastTarget(false);

    auto& component = disc.AddComponent<UserPicture>();
    component.Picture = &picture;
    component.Placeholder = &placeholder;
    component.ShowPlaceholder();
    return component;
}

}  // namespace ui
