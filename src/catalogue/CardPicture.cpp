#include "catalogue/CardPicture.h"

#include <algorithm>

#include "engine/Bind.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "service/web/WebRequestHelper.h"

namespace catalogue {

namespace {

// The smallest rectangle, in display pixels, that holds the node's corners.
engine::Rect WorldBounds(const engine::Node& node) {
    const auto corners = node.WorldCorners();
    engine::Vec2 min = corners[0], max = corners[0];
    for (const engine::Vec2& p : corners) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y)};
    }
    return engine::Rect::FromMinMax(min, max);
}

bool Overlaps(const engine::Rect& a, const engine::Rect& b) {
    return a.Left() <= b.Right() && b.Left() <= a.Right() && a.Top() <= b.Bottom() && b.Top() <= a.Bottom();
}

}  // namespace

void CardPicture::Want(const std::string& url) {
    if (url == _wanted) {
        // Bound again while the picture is not there (its download failed, say): it may be asked
        // for again; a download still under way is joined, not repeated.
        if (_shown != _wanted) _requested.clear();
        return;
    }
    _wanted = url;
    if (_shown != _wanted) ShowPlaceholder();
}

void CardPicture::LoadNow() {
    if (_wanted.empty() || _requested == _wanted || _shown == _wanted) return;
    _requested = _wanted;
    engine::Image* image = GetNode().GetComponent<engine::Image>();
    if (!image) return;
    RunTask(service::WebRequestHelper::GetTextureFromUrl(
        _wanted, engine::Weak<engine::Object>(image),
        engine::Bind(this, &CardPicture::Arrived, _wanted), service::PictureDecode::InBackground));
}

void CardPicture::Update() {
    if (!_wanted.empty() && _requested != _wanted && _shown != _wanted && TakeRequestSlot() && NearShownPart()) LoadNow();
    if (ShowsPicture() && GetNode().RectSize() != _fittedFor) Fit();
}

bool CardPicture::TakeRequestSlot() {
    // A screen's worth of cards appearing at once would otherwise start all their downloads in
    // one frame; the rest start in the frames after (the shown part's first, as rows near it are
    // updated in list order).
    static std::uint64_t frame = 0;
    static int started = 0;
    const std::uint64_t now = Time().FrameCount();
    if (now != frame) {
        frame = now;
        started = 0;
    }
    if (started >= RequestsPerFrame) return false;
    ++started;
    return true;
}

bool CardPicture::NearShownPart() const {
    const engine::Rect mine = WorldBounds(GetNode());
    if (mine.width <= 0 || mine.height <= 0) return false;
    // Every list the picture sits in must show it, or be within one of its own lengths of it.
    for (engine::Node* up = GetNode().Parent(); up; up = up->Parent()) {
        auto* scroll = up->GetComponent<engine::ScrollView>();
        if (!scroll || !scroll->Viewport()) continue;
        engine::Rect near = WorldBounds(*scroll->Viewport());
        near = {near.x - near.width, near.y - near.height, near.width * 3, near.height * 3};
        if (!Overlaps(mine, near)) return false;
    }
    return true;
}

void CardPicture::Arrived(const std::string& url, std::shared_ptr<engine::Texture> texture) {
    if (_requested == url) _requested.clear();
    // A late picture of an address this element no longer wants.
    if (url != _wanted || !texture) return;
    engine::Image* image = GetNode().GetComponent<engine::Image>();
    if (!image) return;
    image->SetTexture(std::move(texture));
    image->SetColor(engine::Color::White());
    _shown = url;
    if (engine::Node* placeholder = GetNode().Find(PlaceholderName)) placeholder->SetActive(false);
    Fit();
}

void CardPicture::Fit() {
    engine::Image* image = GetNode().GetComponent<engine::Image>();
    if (!image || !image->GetTexture()) return;
    _fittedFor = GetNode().RectSize();
    const auto& texture = *image->GetTexture();
    image->SetUvRect(CropToFill ? FillUv({static_cast<float>(texture.Width()), static_cast<float>(texture.Height())}, _fittedFor)
                                : engine::Rect{0, 0, 1, 1});
}

void CardPicture::ShowPlaceholder() {
    _shown.clear();
    engine::Image* image = GetNode().GetComponent<engine::Image>();
    if (image) {
        image->SetTexture(nullptr);
        image->SetUvRect({0, 0, 1, 1});
        image->SetColor(PlaceholderColor);
    }
    if (engine::Node* placeholder = GetNode().Find(PlaceholderName)) placeholder->SetActive(true);
}

engine::Rect CardPicture::FillUv(engine::Vec2 textureSize, engine::Vec2 size) {
    if (textureSize.x <= 0 || textureSize.y <= 0 || size.x <= 0 || size.y <= 0) return {0, 0, 1, 1};
    const float pictureAspect = textureSize.x / textureSize.y;
    const float elementAspect = size.x / size.y;
    if (pictureAspect > elementAspect) {
        // Wider than the element: the middle part of its width.
        const float w = elementAspect / pictureAspect;
        return {(1 - w) / 2, 0, w, 1};
    }
    const float h = pictureAspect / elementAspect;
    return {0, (1 - h) / 2, 1, h};
}

}  // namespace catalogue
