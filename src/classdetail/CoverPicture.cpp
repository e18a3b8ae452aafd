#include "classdetail/CoverPicture.h"

#include <utility>

#include "engine/Bind.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "service/web/WebRequestHelper.h"

namespace classdetail {

void CoverPicture::ShowUrl(const std::string& url) {
    if (url.empty()) return;
    _wanted = url;
    // Catalogue covers are addresses. A local path (a video added from a phone) is not read from
    // here: the address comes from the service, and a page must not open files it names.
    if (url.rfind("http", 0) != 0 || !service::WebRequestHelper::GetHttp()) return;
    // On this node: a screen that closes stops waiting for its covers.
    RunTask(service::WebRequestHelper::GetTextureFromUrl(
        url, engine::Weak<engine::Object>(this), engine::Bind(this, &CoverPicture::Arrived, url)));
}

void CoverPicture::Arrived(std::string url, std::shared_ptr<engine::Texture> texture) {
    // A later ShowUrl took the picture over meanwhile.
    if (url != _wanted) return;
    ShowTexture(std::move(texture));
}

void CoverPicture::ShowTexture(std::shared_ptr<engine::Texture> texture) {
    // The cache hands back a tiny blank texture for a file that did not decode: the placeholder
    // look is better than a transparent hole.
    if (!texture || texture->Width() <= 8 || texture->Height() <= 8) return;
    auto* image = GetNode().GetComponent<engine::Image>();
    if (!image) return;
    image->SetTexture(std::move(texture));
    image->SetColor(engine::Color::White());
    image->SetPreserveAspect(Shown == Mode::Fit);
    image->SetUvRect({0, 0, 1, 1});
    _croppedFor = {-1, -1};
    Crop();
}

bool CoverPicture::ShowsPicture() const {
    const auto* image = GetNode().GetComponent<engine::Image>();
    return image && image->GetTexture() != nullptr;
}

engine::Rect CoverPicture::FillRect(engine::Vec2 picture, engine::Vec2 rect) {
    if (picture.x <= 0 || picture.y <= 0 || rect.x <= 0 || rect.y <= 0) return {0, 0, 1, 1};
    const float pictureAspect = picture.x / picture.y;
    const float rectAspect = rect.x / rect.y;
    if (pictureAspect > rectAspect) {
        const float width = rectAspect / pictureAspect;
        return {(1 - width) / 2, 0, width, 1};
    }
    const float height = pictureAspect / rectAspect;
    return {0, (1 - height) / 2, 1, height};
}

void CoverPicture::Crop() {
    if (Shown != Mode::Fill) return;
    auto* image = GetNode().GetComponent<engine::Image>();
    if (!image || !image->GetTexture()) return;
    const engine::Vec2 size{GetNode().Width(), GetNode().Height()};
    if (size.x == _croppedFor.x && size.y == _croppedFor.y) return;
    _croppedFor = size;
    const auto& texture = *image->GetTexture();
    image->SetUvRect(FillRect({static_cast<float>(texture.Width()), static_cast<float>(texture.Height())}, size));
}

void CoverPicture::Update() { Crop(); }

}  // namespace classdetail
