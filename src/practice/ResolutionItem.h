#pragma once
// One row of the practice screen's resolution list: the capture size it stands for, the
// callback it calls when tapped, and its text element ("640*480").

#include <functional>

#include "engine/Behaviour.h"
#include "engine/CloneMap.h"
#include "engine/Object.h"
#include "engine/Text.h"
#include "platform/Camera.h"

namespace practice {

class ResolutionItem : public engine::Behaviour {
public:
    platform::CameraResolution clientResolution;
    std::function<void(const platform::CameraResolution&)> click;
    engine::Weak<engine::Text> Text;

    // Stores the resolution and the callback and shows the size as "{width}*{height}".
    void Init(const platform::CameraResolution& resolution, std::function<void(const platform::CameraResolution&)> callback);
    // Calls `click` with the row's resolution.
    void Click();

    void RemapReferences(const engine::CloneMap& map) override { map.Remap(Text); }
    std::string TypeName() const override { return "ResolutionItem"; }
};

}  // namespace practice
