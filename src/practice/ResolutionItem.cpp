/*
 * Keeps a capture size with its callback and hands that size back on a tap; until Init supplies a
 * callback, Click does nothing.
 */
#include "practice/ResolutionItem.h"

#include <string>

namespace practice {

void ResolutionItem::Init(const platform::CameraResolution& resolution,
                          std::function<void(const platform::CameraResolution&)> callback) {
    clientResolution = resolution;
    click = std::move(callback);
    if (auto* text = Text.Get()) text->SetContent(std::to_string(resolution.Width) + "*" + std::to_string(resolution.Height));
}

void ResolutionItem::Click() {
    if (click) click(clientResolution);
}

}  // namespace practice
