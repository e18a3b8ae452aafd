#pragma once
// One row of the remote-camera panel's lists (a client or a capture size): its text element and
// the callback its tap calls.

#include <functional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/CloneMap.h"
#include "engine/Object.h"
#include "engine/Text.h"

namespace remote {

class RTCSelectItem : public engine::Behaviour {
public:
    engine::Weak<engine::Text> Text;
    std::function<void()> click;

    // Shows `text` and keeps `callback` for the row's tap; binds the row's button to Click.
    void Init(const std::string& text, std::function<void()> callback);
    void Click();

    void RemapReferences(const engine::CloneMap& map) override { map.Remap(Text); }
    std::string TypeName() const override { return "RTCSelectItem"; }
};

}  // namespace remote
